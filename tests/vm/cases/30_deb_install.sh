# The Debian package as a user meets it: built by CPack from this build tree,
# installed with dpkg, run from the PATH against the simulated drive on
# vcan0, its manual page found, its completion offered, then removed without
# a trace.  The VM's root is a throwaway overlay, so dpkg changes nothing on
# the host.
. "$SUITE_DIR/lib.sh"

command -v dpkg >/dev/null || skip "no dpkg: the Debian package needs a Debian system"
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $BUILD_DIR"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $BUILD_DIR/CPackConfig.cmake"

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' qxd7-demo 2>/dev/null)" = installed ]; }
! installed || fail "qxd7-demo is already installed on this system; the case needs one without it"
! command -v qxd7_demo >/dev/null || fail "a qxd7_demo is already on the PATH: $(command -v qxd7_demo)"

# The package, built here from the build tree (the package target's step
# after the build).
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$CASE_TMP/package" >"$CASE_TMP/cpack.log" 2>&1 ||
    { cat "$CASE_TMP/cpack.log"; fail "cpack failed"; }
deb=$CASE_TMP/package/qxd7-demo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$CASE_TMP/package"; fail "cpack made no $deb"; }

# Installing updates man-db's index through a trigger, which takes long at
# emulation speed; the manual page is found by a directory search all the
# same.
rm -f /var/lib/man-db/auto-update
dpkg -i "$deb" >"$CASE_TMP/dpkg.log" 2>&1 || { cat "$CASE_TMP/dpkg.log"; fail "dpkg -i failed"; }
installed || fail "dpkg -i left qxd7-demo in the state '$(dpkg-query -W -f='${db:Status-Status}' qxd7-demo)'"
dpkg-query -L qxd7-demo >"$CASE_TMP/files"
echo "installed $(dpkg-query -W -f='${Package} ${Version}' qxd7-demo)"

expect_eq "program on the PATH" /usr/bin/qxd7_demo "$(command -v qxd7_demo)"
expect_eq "qxd7_demo --version" "qxd7_demo $version" "$(qxd7_demo --version)"

# The installed program against the simulated drive of the build tree.
start_bg sim "$QXD7_SIM_BIN" --interface vcan0
wait_listener vcan0
expect_eq "qxd7_demo --interface vcan0 read" \
    "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00" \
    "$(qxd7_demo --interface vcan0 read)"
stop_bg sim

# The manual page: found by man, and rendered without a warning.
expect_eq "man -w qxd7_demo" /usr/share/man/man1/qxd7_demo.1.gz "$(man -w qxd7_demo)"
LC_ALL=C.UTF-8 man --warnings qxd7_demo >"$CASE_TMP/man.txt" 2>"$CASE_TMP/man.err" || fail "man qxd7_demo failed"
[ ! -s "$CASE_TMP/man.err" ] || { cat "$CASE_TMP/man.err"; fail "man qxd7_demo warned"; }
grep -q "CONNECTION OPTIONS" "$CASE_TMP/man.txt" || fail "man qxd7_demo shows no CONNECTION OPTIONS"

# The completion: the installed file on its own, and as bash-completion
# loads it on first use.
complete_words() {   # complete_words WORD...: what the completion offers for the last WORD
    /bin/bash --norc --noprofile -c '
        . /usr/share/bash-completion/completions/qxd7_demo
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _qxd7_demo qxd7_demo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' complete_words "$@"
}
expect_eq "completion of 'qxd7_demo --dry-run w'" watch "$(complete_words qxd7_demo --dry-run w)"
if [ -f /usr/share/bash-completion/bash_completion ]; then
    expect_eq "bash-completion's loader" "complete -F _qxd7_demo qxd7_demo" "$(/bin/bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        __load_completion qxd7_demo && complete -p qxd7_demo')"
fi

# Removal: nothing of the package is left but directories that other
# packages own as well.
dpkg -r qxd7-demo >"$CASE_TMP/dpkg-r.log" 2>&1 || { cat "$CASE_TMP/dpkg-r.log"; fail "dpkg -r failed"; }
status=$(dpkg-query -W -f='${db:Status-Status}' qxd7-demo 2>/dev/null || echo not-installed)
expect_eq "package state after dpkg -r" not-installed "$status"
left=()
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
        continue   # a shared directory, such as /usr/bin
    fi
    left+=("$path")
done <"$CASE_TMP/files"
[ ${#left[@]} -eq 0 ] || fail "dpkg -r left behind: ${left[*]}"
! command -v qxd7_demo >/dev/null || fail "qxd7_demo still on the PATH after dpkg -r"
! man -w qxd7_demo >/dev/null 2>&1 || fail "man still finds qxd7_demo after dpkg -r"
echo "removed; $(wc -l <"$CASE_TMP/files") paths of the package checked"
