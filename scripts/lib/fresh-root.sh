# Fresh Debian 12 roots for the checks of scripts/check-fresh; sourced, not run.
#
# A bare root is made once with debootstrap (--variant=minbase bookworm, from
# the mirror this machine's apt sources name) and kept as a tarball in
# $FRESH_CACHE; each check extracts it into a run folder of its own under
# $FRESH_WORK, which is removed when the check ends.
#
# Compiler cache: when the project's commands install ccache, the builds in
# every root share one cache, $FRESH_CACHE/ccache (mounted at
# /var/cache/ccache, named in the root's /etc/ccache.conf): a rebuild of
# unchanged sources is quick, and what gets compiled is still what the
# commands installed and configured in that root.
#
# Mounts: everything that runs in a root runs in a mount and PID namespace of
# its own (unshare --mount --propagation private --pid --kill-child). The only
# mounts are a new /proc, a new instance of devpts at /dev/pts and the
# compiler cache (below) inside that namespace; they vanish with the
# namespace, however the command ends. /dev is
# never bind-mounted: the root's device nodes (null, zero, full, random,
# urandom, tty) are its own files, made by debootstrap with mknod, and
# removing them removes nothing of this machine's.
# A run folder is removed only when /proc/mounts shows nothing mounted in it,
# and then with rm --one-file-system.

FRESH_CACHE=${VERDAXEL_FRESH_CACHE:-/var/cache/verdaxel}
FRESH_WORK=${VERDAXEL_FRESH_WORK:-/var/tmp/verdaxel-fresh}
FRESH_SUITE=bookworm
FRESH_TARBALL=$FRESH_CACHE/$FRESH_SUITE-minbase.tar.gz
FRESH_RUN=""    # this check's run folder, removed on exit
FRESH_CHILD=""  # the unshare of the command running in a root

fresh_say() { echo "check-fresh: $*" >&2; }
fresh_fail() { fresh_say "$*"; exit 1; }

# The host needs root (debootstrap, chroot, mount namespaces) and a few tools.
fresh_require_host() {
  [ "$(id -u)" -eq 0 ] || fresh_fail "needs root (debootstrap, chroot and mount namespaces)"
  local missing=() tool
  for tool in debootstrap git unshare chroot tar; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  fresh_say "installing debootstrap and git on this machine (missing: ${missing[*]})"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    debootstrap git util-linux coreutils tar >/dev/null
}

# "URI SUITE" for every Debian source of this machine whose suite is bookworm
# or one of its own (bookworm-updates, bookworm-security), in the order apt
# reads them: one-line entries of sources.list and *.list, and the deb822
# paragraphs of *.sources.
fresh_host_sources() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  local f
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -eq 0 ] && return 0
  awk -v suite="$FRESH_SUITE" '
    function flush(   i, j, nu, ns, u, s) {
      if (types ~ /(^| )deb( |$)/ && enabled != "no") {
        nu = split(uris, u, " "); ns = split(suites, s, " ")
        for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) emit(u[i], s[j])
      }
      types = uris = suites = ""; enabled = "yes"
    }
    function emit(uri, s) {
      if (s == suite || index(s, suite "-") == 1) print uri, s
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    /^[ \t]*#/ { next }
    deb822 && /^[ \t]*$/ { flush(); next }
    deb822 {
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0
      else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0
      else if (key == "enabled") enabled = tolower($0)
      next
    }
    $1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      emit($i, $(i + 1))
    }
    END { flush() }
  ' "${files[@]}"
}

# The mirror debootstrap takes: the first source of the suite itself.
fresh_mirror() {
  local mirror
  mirror=$(fresh_host_sources | awk -v suite="$FRESH_SUITE" '$2 == suite { print $1; exit }')
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Mount points at or below a folder, as this mount namespace sees them.
fresh_mounts_under() {
  awk -v dir="$1" '{
    m = $2; gsub(/\\040/, " ", m)
    if (m == dir || index(m, dir "/") == 1) print m
  }' /proc/mounts
}

# Removes a run folder. Refuses anything that is not a run folder under
# $FRESH_WORK, and any folder with something mounted in it.
fresh_remove() {
  local dir mounts
  dir=$(realpath -e -- "$1" 2>/dev/null) || return 0
  case $dir in
    "$FRESH_WORK"/run.*) ;;
    *) fresh_say "refusing to remove $dir: not a run folder under $FRESH_WORK"; return 1 ;;
  esac
  mounts=$(fresh_mounts_under "$dir")
  if [ -n "$mounts" ]; then
    fresh_say "refusing to remove $dir: something is still mounted in it:"
    printf '  %s\n' $mounts >&2
    fresh_say "unmount these (umount -R) and remove the folder by hand"
    return 1
  fi
  rm -rf --one-file-system -- "$dir"
}

# A new run folder, $FRESH_RUN, removed when the script exits. Run folders
# left by checks that were killed are removed first (their process is gone).
fresh_begin_run() {
  mkdir -p "$FRESH_WORK"
  FRESH_WORK=$(realpath "$FRESH_WORK")
  local old pid
  for old in "$FRESH_WORK"/run.*; do
    [ -d "$old" ] || continue
    pid=$(cat "$old/pid" 2>/dev/null || echo 0)
    if [ "$pid" -gt 0 ] 2>/dev/null && kill -0 "$pid" 2>/dev/null; then continue; fi
    fresh_say "removing $old, left by a check that did not finish"
    fresh_remove "$old" || true
  done
  FRESH_RUN=$(mktemp -d "$FRESH_WORK/run.XXXXXX")
  echo $$ >"$FRESH_RUN/pid"
  trap fresh_end_run EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

fresh_end_run() {
  local status=$?
  # unshare ignores SIGTERM while it waits; SIGKILL ends it, and --kill-child
  # then ends every process of the namespace, whose mounts vanish with it.
  if [ -n "$FRESH_CHILD" ]; then
    kill -KILL "$FRESH_CHILD" 2>/dev/null || true
    wait "$FRESH_CHILD" 2>/dev/null || true
  fi
  if [ -n "$FRESH_RUN" ] && [ -d "$FRESH_RUN" ]; then
    if [ -n "${VERDAXEL_FRESH_KEEP:-}" ]; then
      fresh_say "kept $FRESH_RUN (VERDAXEL_FRESH_KEEP); remove it with: rm -rf --one-file-system $FRESH_RUN"
    else
      fresh_remove "$FRESH_RUN" || status=1
    fi
  fi
  exit "$status"
}

# Runs a command in a root: its own mount and PID namespace, a new /proc, a
# new instance of /dev/pts (apt and dpkg want terminals) and the compiler
# cache, every process of it killed when the command ends. The
# environment is a login's, with no terminal and no standard input.
fresh_run_in() {
  local root=$1; shift
  mkdir -p "$FRESH_CACHE/ccache" "$root/var/cache/ccache"
  unshare --mount --propagation private --pid --kill-child --mount-proc="$root/proc" \
    /bin/sh -c 'mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$0/dev/pts" &&
      mount --bind "$1" "$0/var/cache/ccache" && shift && exec chroot "$@"' \
    "$root" "$FRESH_CACHE/ccache" "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "$*" </dev/null &
  # Waited for in the background, so that a signal to this script is acted on
  # at once: fresh_end_run kills unshare, and with it the whole namespace.
  FRESH_CHILD=$!
  local status=0
  wait "$FRESH_CHILD" || status=$?
  FRESH_CHILD=""
  return "$status"
}

# The bare root's tarball, made at first use: debootstrap in a run folder of
# its own namespace, packed, renamed into the cache when complete.
fresh_bare_tarball() {
  mkdir -p "$FRESH_CACHE"
  exec 9>"$FRESH_CACHE/.lock"
  flock 9
  if [ ! -s "$FRESH_TARBALL" ]; then
    local mirror target
    mirror=$(fresh_mirror)
    target=$FRESH_RUN/debootstrap
    fresh_say "making the bare $FRESH_SUITE root (debootstrap --variant=minbase, $mirror); kept in $FRESH_TARBALL"
    unshare --mount --propagation private \
      debootstrap --variant=minbase "$FRESH_SUITE" "$target" "$mirror" >"$FRESH_RUN/debootstrap.log" 2>&1 ||
      { tail -n 20 "$FRESH_RUN/debootstrap.log" >&2; fresh_fail "debootstrap failed (log above)"; }
    [ -z "$(fresh_mounts_under "$target")" ] || fresh_fail "debootstrap left mounts in $target"
    rm -rf --one-file-system "$target"/var/cache/apt/archives/*.deb "$target"/var/lib/apt/lists/*
    tar -C "$target" --numeric-owner -czf "$FRESH_TARBALL.tmp" .
    mv "$FRESH_TARBALL.tmp" "$FRESH_TARBALL"
    rm -rf --one-file-system "$target"
  fi
  flock -u 9
  exec 9>&-
}

# A fresh root at $FRESH_RUN/$1 from the bare tarball, set up as a new
# machine: this machine's Debian sources and name servers, and no service
# started by a package's installation (as in any chroot).
fresh_new_root() {
  local root=$FRESH_RUN/$1
  fresh_bare_tarball
  mkdir "$root"
  tar -C "$root" --numeric-owner -xzf "$FRESH_TARBALL"
  local sources
  sources=$(fresh_host_sources | awk '!seen[$0]++ { print "deb " $1 " " $2 " main" }')
  [ -n "$sources" ] || sources="deb $(fresh_mirror) $FRESH_SUITE main"
  echo "$sources" >"$root/etc/apt/sources.list"
  rm -f "$root/etc/resolv.conf"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  ln -sf pts/ptmx "$root/dev/ptmx"  # the terminals of the root's own /dev/pts
  printf 'cache_dir = /var/cache/ccache\nmax_size = 8G\n' >"$root/etc/ccache.conf"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
}
