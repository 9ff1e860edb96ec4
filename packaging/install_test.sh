#!/usr/bin/env bash
# Tests of installing Pellmor: the installed tree, uninstalling, the man pages and the
# Debian package.
#
#   install_test.sh CASE BUILD_DIR   one case through cmake --install, the generated
#                                    uninstall script and cpack on a configured build
#   install_test.sh --make           every case through make install / uninstall / package
#                                    in the source tree, as a sysop runs them
#
# CASE is tree, uninstall, manpages or package. Exit 77 is a skip (a tool is missing),
# with the package to install named on standard output.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
mode=$1
build=${2:-}
[ "$mode" = --make ] || build=$(cd "$build" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# --- The three ways in: install, uninstall, package -----------------------------------

# install ROOT [PREFIX]: without PREFIX the default prefix is used.
install_into() {
  local root=$1 prefix=${2:-}
  if [ "$mode" = --make ]; then
    make -C "$source_dir" --no-print-directory install DESTDIR="$root" ${prefix:+PREFIX="$prefix"} \
      >"$scratch/make.log" 2>&1 || { cat "$scratch/make.log"; fail "make install"; }
  else
    DESTDIR="$root" cmake --install "$build" ${prefix:+--prefix "$prefix"} >/dev/null
  fi
}

# uninstall ROOT [PREFIX]
uninstall_from() {
  local root=$1 prefix=${2:-}
  if [ "$mode" = --make ]; then
    make -C "$source_dir" --no-print-directory uninstall DESTDIR="$root" ${prefix:+PREFIX="$prefix"} \
      >"$scratch/make.log" 2>&1 || { cat "$scratch/make.log"; fail "make uninstall"; }
  else
    DESTDIR="$root" cmake ${prefix:+-DPREFIX="$prefix"} -P "$build/pellmor_uninstall.cmake" \
      >/dev/null
  fi
}

# package: prints the path of the package built
build_package() {
  if [ "$mode" = --make ]; then
    make -C "$source_dir" --no-print-directory package >"$scratch/make.log" 2>&1 ||
      { cat "$scratch/make.log"; fail "make package"; }
    ls "$source_dir"/build-install/pellmor_*.deb
  else
    cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
      { cat "$scratch/cpack.log"; fail "cpack"; }
    ls "$scratch"/package/pellmor_*.deb
  fi
}

# --- What an install holds ------------------------------------------------------------

# The files below a prefix, relative to it, sorted.
expected_files() {
  sort <<'EOF'
bin/msgdump
bin/pelm
bin/rollcall
share/doc/pellmor/LICENSE
share/doc/pellmor/README.md
share/doc/pellmor/examples/pelm.cfg
share/man/man1/msgdump.1
share/man/man1/pelm.1
share/man/man1/rollcall.1
share/man/man5/pelm.cfg.5
EOF
}

# The files of the Debian package below /usr, sorted: the install's, with the man pages
# compressed, and the copyright file and changelog that Debian asks for.
expected_package_files() {
  { expected_files | sed -e 's|^share/man/.*|&.gz|' -e 's|^|usr/|'
    printf '%s\n' usr/share/doc/pellmor/copyright usr/share/doc/pellmor/changelog.gz
  } | sort
}

# Where each installed document comes from in the sources.
source_of() {
  case $1 in
    share/man/man*/*) echo "$source_dir/man/$(basename "$1")" ;;
    share/doc/pellmor/examples/pelm.cfg) echo "$source_dir/packaging/pelm.cfg" ;;
    share/doc/pellmor/*) echo "$source_dir/$(basename "$1")" ;;
  esac
}

# Every file (and link) below a directory, relative to it, sorted.
files_below() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
}

# check_tree ROOT PREFIX: exactly the expected files, the documents as in the sources,
# and programs that run and work with the example settings.
check_tree() {
  local root=$1 prefix=$2 top
  top=$root$prefix
  diff <(expected_files) <(files_below "$root" | sed "s|^${prefix#/}/||") ||
    fail "the tree below $root is not the expected one for prefix $prefix"
  for file in $(expected_files); do
    case $file in
      bin/*) [ -x "$top/$file" ] || fail "$top/$file is not executable" ;;
      *) cmp -s "$(source_of "$file")" "$top/$file" || fail "$top/$file differs from its source" ;;
    esac
  done
  for program in pelm rollcall msgdump; do
    [ "$(stat -c %a "$top/bin/$program")" = 755 ] || fail "$program is not mode 755"
  done

  for program in pelm rollcall msgdump; do
    [ "$("$top/bin/$program" --version)" = "$program (Pellmor) 1.0" ] ||
      fail "$program --version does not tell $program (Pellmor) 1.0"
  done

  # The installed programs, run as a sysop would from the example settings.
  local work=$scratch/work
  rm -rf "$work" && mkdir -p "$work/netmail"
  sed "s|^NETMAILPATH .*|NETMAILPATH $work/netmail|" "$top/share/doc/pellmor/examples/pelm.cfg" \
    >"$work/pelm.cfg"
  printf 'Hello, @Name!\n' >"$work/tpl.txt"
  printf '%s\r\n' 'Zone,2,Europe,Paris,Zone_Coordinator,-Unpublished-,300,CM' \
    'Host,5020,Moscow_Net,Moscow,Net_Coordinator,-Unpublished-,300,CM' \
    ',99,Station,Moscow,Ivan_Petrov,-Unpublished-,300,CM' >"$work/list.nodelist"
  (
    cd "$work"
    "$top/bin/rollcall" list.nodelist mail.lst >rollcall.out || fail "rollcall exited $?"
    grep -q '^Converter from node/point list' rollcall.out || fail "rollcall shows no banner"
    "$top/bin/pelm" tpl.txt mail.lst News >pelm.out || fail "pelm exited $?"
    grep -q '^FTN Pellmor 1.0 for DOS$' pelm.out || fail "pelm shows no banner"
    "$top/bin/msgdump" netmail >msgdump.out || fail "msgdump exited $?"
    grep -q '^  Hello, Ivan Petrov!$' msgdump.out || fail "msgdump does not show pelm's message"
    grep -q '^From: Node Keeper 2:5020/1234$' msgdump.out ||
      fail "the message is not from the example's sender"
    grep -q '^To: Ivan Petrov 2:5020/99$' msgdump.out || fail "the message is not to the list's node"

    # The example's optional keys, switched on, give their lines (and no 1.msg).
    rm -rf netmail && mkdir netmail
    sed -e 's/^#\([A-Z_]* \)/\1/' -e "s|^SEQFILE .*|SEQFILE $work/msgid.seq|" pelm.cfg >modern.cfg
    printf '\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, @Name!\n' >tpl.txt
    "$top/bin/pelm" --config=modern.cfg tpl.txt mail.lst News >pelm.out || fail "pelm exited $?"
    [ -f netmail/2.msg ] && [ ! -e netmail/1.msg ] || fail "HIGHWATER of the example did not apply"
    "$top/bin/msgdump" -a --raw netmail >msgdump.out || fail "msgdump exited $?"
    for line in '^  \^AMSGID: 2:5020/1234 [0-9a-f]{8}$' '^  \^ATZUTC: -?[0-9]{4}$' \
      '^  \^ACHRS: CP866 2$' $'^  \x8f\xe0\xa8\xa2\xa5\xe2, Ivan Petrov!$'; do
      grep -qE "$line" msgdump.out || fail "the example's optional keys give no line $line"
    done
    # On a UTF-8 terminal the message is shown converted from the charset it names.
    LC_ALL=C.UTF-8 "$top/bin/msgdump" netmail >msgdump.out || fail "msgdump exited $?"
    grep -qx '  Привет, Ivan Petrov!' msgdump.out || fail "msgdump does not convert for UTF-8"
  )
}

# --- The cases ------------------------------------------------------------------------

case_tree() {
  install_into "$scratch/default"
  check_tree "$scratch/default" /usr/local
  install_into "$scratch/usr" /usr
  check_tree "$scratch/usr" /usr
  # Installing again over an install changes nothing.
  install_into "$scratch/usr" /usr
  check_tree "$scratch/usr" /usr
}

case_uninstall() {
  local root=$scratch/root
  install_into "$root" /usr
  # Files of other packages beside Pellmor's, and a sysop's note among its documents.
  local others="usr/bin/crashmail usr/share/man/man1/crashmail.1 usr/share/doc/crashmail/README
                usr/share/doc/pellmor/notes.txt"
  for file in $others; do
    mkdir -p "$(dirname "$root/$file")" && echo other >"$root/$file"
  done
  uninstall_from "$root" /usr
  diff <(tr ' ' '\n' <<<$others | grep . | sort) <(files_below "$root") ||
    fail "uninstall did not remove exactly Pellmor's files"
  [ -d "$root/usr/share/doc/pellmor" ] || fail "uninstall removed a directory that is not empty"

  # Without the note, Pellmor's own directories go too; bin/ and the man sections stay.
  rm "$root/usr/share/doc/pellmor/notes.txt"
  install_into "$root" /usr
  uninstall_from "$root" /usr
  [ ! -e "$root/usr/share/doc/pellmor" ] || fail "share/doc/pellmor is left behind"
  [ -d "$root/usr/bin" ] && [ -d "$root/usr/share/man/man5" ] ||
    fail "uninstall removed a directory shared with other packages"
  # Uninstalling what is not installed is no error.
  uninstall_from "$root" /usr
  install_into "$scratch/default"
  uninstall_from "$scratch/default"
  [ -z "$(files_below "$scratch/default")" ] || fail "uninstall with the default prefix left files"
}

case_manpages() {
  command -v mandoc >/dev/null || skip "mandoc is not installed (apt-get install mandoc)"
  local pages=("$source_dir"/man/*.[1-8])
  [ ${#pages[@]} -eq 4 ] || fail "expected the four man pages in man/, found ${#pages[@]}"
  for page in "${pages[@]}"; do
    local lint
    lint=$(mandoc -T lint -W style "$page" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc -T lint $(basename "$page"):"$'\n'"$lint"
    # man -l renders through groff; it must not warn either.
    if command -v man >/dev/null && command -v groff >/dev/null; then
      local warnings
      warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null) || true
      [ -z "$warnings" ] || fail "man -l $(basename "$page") warns:"$'\n'"$warnings"
    fi
    for section in NAME SYNOPSIS DESCRIPTION EXAMPLES "SEE ALSO"; do
      grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "$(basename "$page") has no $section"
    done
    case $page in
      *.1) grep -q '^\.SH "\?EXIT STATUS"\?$' "$page" || fail "$(basename "$page") has no EXIT STATUS" ;;
    esac
  done

  # Every option a program's usage screen names is described in its man page.
  local programs=$build
  [ "$mode" = --make ] && programs=$source_dir/build-install
  for program in pelm rollcall msgdump; do
    [ -x "$programs/$program" ] || fail "no $programs/$program to ask for its usage screen"
    "$programs/$program" --help >"$scratch/usage" 2>&1 || true
    mandoc -T utf8 "$source_dir/man/$program.1" | col -bx >"$scratch/page"
    # An option written with * or = in the usage (-FN*, --config=FILE) takes its value
    # joined to it, so in the page it may run on into the value.
    local token option tail
    while read -r token; do
      option=${token%[*=]}
      tail='([^[:alnum:]-]|$)'
      [ "$option" = "$token" ] || tail=''
      grep -qE "(^|[^[:alnum:]-])${option//\?/\\?}$tail" "$scratch/page" ||
        fail "$program.1 does not describe $option, which its usage screen names"
    done < <(grep -oE '(^|[[:space:]])(-[A-Z]{2}|-[a-z?]|--[a-z][a-z-]*)([*=,[:space:]]|$)' \
      "$scratch/usage" | tr -d ' \t,' | sort -u)
  done
}

case_package() {
  command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed (apt-get install dpkg)"
  local deb arch
  deb=$(build_package)
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "pellmor_1.0_${arch}.deb" ] || fail "package named $(basename "$deb")"

  # The files of the package: Pellmor's tree below /usr, owned by root, programs 755.
  dpkg-deb -c "$deb" >"$scratch/contents"
  diff <(expected_package_files) \
    <(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$scratch/contents" | sort) ||
    fail "the package holds other files than the install"
  awk '$2 != "root/root" { exit 1 }' "$scratch/contents" || fail "files not owned by root"
  for program in pelm rollcall msgdump; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$program$" "$scratch/contents" ||
      fail "$program is not an executable of the package"
  done

  # Captured first: grep -q ends early, and under pipefail the writer's SIGPIPE would fail.
  dpkg-deb -f "$deb" >"$scratch/control"
  local field
  for field in "Package: pellmor" "Version: 1.0" "Architecture: $arch" \
    "Maintainer: the Pellmor developers <pellmor@pellmor.invalid>" "Section: mail" \
    "Priority: optional"; do
    grep -qx "$field" "$scratch/control" || fail "control field $field"
  done
  grep -q '^Depends: .*libc6' "$scratch/control" || fail "the package does not depend on libc6"
  grep -q '^Depends: .*libstdc++6' "$scratch/control" ||
    fail "the package does not depend on libstdc++6"
  # rollcall opens libarchive itself when it meets an archive: no linker sees it.
  grep -q '^Depends: .*libarchive[0-9]' "$scratch/control" ||
    fail "the package does not depend on libarchive"
  grep -q '^Description: FidoNet' "$scratch/control" || fail "the package has no description"

  # dpkg installs it into a root of its own and removes it without a trace.
  local root=$scratch/dpkg-root admin=$scratch/dpkg-root/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates"
  touch "$admin/status"
  local dpkg=(dpkg --force-not-root --force-depends --force-script-chrootless
              --root="$root" --admindir="$admin" --log=/dev/null)
  "${dpkg[@]}" -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
  diff <(expected_package_files) <(files_below "$root" | grep -v '^var/') ||
    fail "dpkg -i installed other files"
  for file in $(expected_files | grep '^share/man/'); do
    cmp -s <(gzip -dc "$root/usr/$file.gz") "$(source_of "$file")" ||
      fail "the packaged $file.gz is not its source"
  done
  grep -qx 'License: Expat' "$root/usr/share/doc/pellmor/copyright" &&
    grep -qF ' Permission is hereby granted, free of charge,' "$root/usr/share/doc/pellmor/copyright" ||
    fail "the copyright file does not hold the licence"
  for program in pelm rollcall msgdump; do
    [ "$("$root/usr/bin/$program" --version)" = "$program (Pellmor) 1.0" ] ||
      fail "the packaged $program does not run"
  done
  "${dpkg[@]}" -r pellmor >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -r"; }
  [ -z "$(files_below "$root" | grep -v '^var/')" ] || fail "dpkg -r left files"
  [ ! -e "$root/usr/share/doc/pellmor" ] || fail "dpkg -r left share/doc/pellmor"

  # Debian's own check of the package: no error (E:) may be left; warnings are shown.
  command -v lintian >/dev/null || skip "lintian is not installed (apt-get install lintian)"
  local report status=0
  report=$(lintian "$deb" 2>&1) || status=$?
  if grep -q '^E: ' <<<"$report"; then
    fail "lintian finds errors in $(basename "$deb"):"$'\n'"$(grep '^E: ' <<<"$report")"
  fi
  [ $status -eq 0 ] || fail "lintian $(basename "$deb") failed (status $status):"$'\n'"$report"
  grep '^W: ' <<<"$report" || true
}

if [ "$mode" = --make ]; then
  for case in tree uninstall manpages package; do
    echo "== make: $case"
    # Not "( ... ) ||": that would switch off set -e inside the case, and a failed check
    # in a subshell of it would go unnoticed.
    set +e
    ( set -e; "case_$case" )
    status=$?
    set -e
    [ $status -eq 0 ] || [ $status -eq 77 ] || exit $status
  done
  echo "make install, make uninstall and make package: all checks passed"
else
  "case_$mode"
fi
