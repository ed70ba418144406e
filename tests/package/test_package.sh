#!/usr/bin/env bash
# The Debian package end to end, without touching the machine's own system:
#  1. scripts/package.sh builds it; its control fields, contents, stripped
#     program, desktop entry and lintian's verdict are checked;
#  2. apt resolves it as on a machine where nothing is installed yet;
#  3. dpkg installs it into a scratch root of its own;
#  4. the program is started from the desktop entry's command, offscreen, as
#     two ordinary users with empty homes (numeric ids, no accounts made):
#     each gets a data folder of their own with the shipped cues and a keyed
#     database holding the schema, and nothing is written beside the program;
#     a command-line job works on the same folder;
#  5. dpkg removes it and nothing of it is left.
#
#   test_package.sh <work folder> <version>
set -euo pipefail

work="$1"
version="$2"
src="$(cd "$(dirname "$0")/../.." && pwd)"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
# A missing tool skips the test, except where every tool must be at hand
# (scripts/test.sh sets RAFFLE_REQUIRE_TOOLS=1 after installing them).
missing_tool() {
    [ "${RAFFLE_REQUIRE_TOOLS:-0}" = 1 ] && fail "$* (RAFFLE_REQUIRE_TOOLS=1: every tool must be there)"
    skip "$@"
}
check() { # check <what> <command...>
    local what="$1"; shift
    "$@" || fail "$what"
    echo "ok: $what"
}

[ "$(id -u)" -eq 0 ] || skip "needs root: dpkg installs into the scratch root as root, and the program is started as other users"
for tool in dpkg dpkg-deb dpkg-shlibdeps dpkg-buildflags cpack setpriv lintian desktop-file-validate file sqlcipher; do
    command -v "$tool" >/dev/null || missing_tool "$tool is missing (RAFFLE_WITH_TOOLS=1 bash scripts/install-deps.sh installs it)"
done

mkdir -p "$work"
# The scratch root and the homes must be reachable by the two users, wherever
# the build folder is.
scratch="$(mktemp -d /tmp/raffle-package.XXXXXX)"
chmod 0755 "$scratch"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# ---------------------------------------------------------------- 1. build
out="$work/out"
rm -rf "$out"
if ! RAFFLE_PACKAGE_BUILD="$work/build" bash "$src/scripts/package.sh" "$out" >"$work/package.log" 2>&1; then
    tail -n 40 "$work/package.log" >&2
    fail "scripts/package.sh failed (log: $work/package.log)"
fi
debs=("$out"/chenchuan-raffle_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $out"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = chenchuan-raffle
check "version from CMake ($version)" test "$(field Version)" = "$version"
check "file name" test "$(basename "$deb")" = "chenchuan-raffle_${version}_$(dpkg --print-architecture).deb"
depends="$(field Depends)"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libsqlcipher0 \
    libminizip1 libqrencode4 libxlsxwriter4 "fonts-wqy-microhei | fonts-noto-cjk"; do
    check "Depends names $lib" grep -qF "$lib" <<<"$depends"
done
check "Recommends names the MP3 player's plugins" grep -qF gstreamer1.0-plugins-good <<<"$(field Recommends)"

listing="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/chenchuan-raffle ./usr/share/applications/chenchuan-raffle.desktop \
    ./usr/share/man/man1/chenchuan-raffle.1.gz ./usr/share/doc/chenchuan-raffle/copyright \
    ./usr/share/doc/chenchuan-raffle/changelog.gz \
    ./usr/share/chenchuan-raffle/Data/抽奖音乐/运行程序.mp3 ./usr/share/chenchuan-raffle/Data/抽奖音乐/抽奖进行中.mp3 \
    ./usr/share/chenchuan-raffle/Data/抽奖音乐/抽奖停止.mp3 ./usr/share/chenchuan-raffle/Data/抽奖音乐/展示中奖名单.mp3; do
    check "package holds $path" grep -qF " $path" <<<"$listing"
done
for size in 16 24 32 48 64 128 256; do
    check "icon ${size}x${size}" grep -qF " ./usr/share/icons/hicolor/${size}x${size}/apps/chenchuan-raffle.png" <<<"$listing"
done
check "every file belongs to root" test -z "$(awk '$2 != "root/root"' <<<"$listing")"

unpacked="$work/unpacked"
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
check "the program is stripped" grep -q ', stripped' <<<"$(file -L "$unpacked/usr/bin/chenchuan-raffle")"
check "the desktop entry is valid" desktop-file-validate "$unpacked/usr/share/applications/chenchuan-raffle.desktop"
check "the desktop entry's name" grep -qx 'Name=晨川抽奖软件' "$unpacked/usr/share/applications/chenchuan-raffle.desktop"
check "the manual page lists --data" grep -qF -- '\-\-data' <(gzip -dc "$unpacked/usr/share/man/man1/chenchuan-raffle.1.gz")

# lintian and apt's plan (below) take a while and only read the package: they
# run while it is installed and started, and their verdicts are checked at
# the end.
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.log" 2>&1 &
lintian_pid=$!
pids+=("$lintian_pid")

# ------------------------------------------------- 2. resolvable on a new machine
# apt, told that nothing is installed, must find everything the package
# needs in Debian's archive.
plan_pid=
candidate="$(apt-cache policy libqt6core6 2>/dev/null || true)"
if grep -q 'Candidate: [0-9]' <<<"$candidate"; then
    apt-get install -s -o Dir::State::status=/dev/null "$deb" >"$work/apt-plan.log" 2>&1 &
    plan_pid=$!
    pids+=("$plan_pid")
else
    echo "note: apt has no package lists here; the check of a fresh install's dependencies is left out"
fi

# ---------------------------------------------------------------- 3. install
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The libraries come from this machine; the scratch root's dpkg knows none of them.
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg-install.log" 2>&1 \
    || { cat "$work/dpkg-install.log" >&2; fail "dpkg could not install the package"; }
check "installed" test -x "$root/usr/bin/chenchuan-raffle"
installed_files="$(cd "$root" && find usr -print | sort)"

# -------------------------------------------------------- 4. two ordinary users
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/chenchuan-raffle.desktop")"
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"

# as_user_from_menu <uid> <log> [<command prefix>...]: becomes the desktop
# entry's command run as uid, with the home made for it, offscreen.
as_user_from_menu() {
    local uid="$1" log="$2" home="$scratch/home/$1"
    shift 2
    # shellcheck disable=SC2086 # the Exec line is a command with its arguments
    exec "$@" env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen \
        setpriv --reuid="$uid" --regid="$uid" --clear-groups -- $exec_line >"$log" 2>&1
}

# start_user <uid>: starts the program from the menu as uid until start-up
# has made the data folder and the windows are up, then ends it.
start_user() {
    local uid="$1" home="$scratch/home/$1"
    mkdir -p "$home/run"
    chown -R "$uid:$uid" "$home"
    chmod 0700 "$home" "$home/run"
    as_user_from_menu "$uid" "$work/run-$uid.log" &
    local pid=$!
    pids+=("$pid")
    local db="$home/.local/share/chenchuan-raffle/Data/Data.dll"
    for _ in $(seq 1 600); do
        [ -f "$db" ] && break
        kill -0 "$pid" 2>/dev/null || { cat "$work/run-$uid.log" >&2; fail "the program ended at start-up for user $uid"; }
        sleep 0.1
    done
    [ -f "$db" ] || fail "no database for user $uid after 60 s"
    # The windows come after the data folder. A second start from the menu
    # asks the running program to show its stage and ends with 0 once it has
    # answered, which it does from its event loop, the windows up.
    (as_user_from_menu "$uid" "$work/second-$uid.log" timeout 60) \
        || { cat "$work/run-$uid.log" "$work/second-$uid.log" >&2; fail "a second start for user $uid was not answered by the first"; }
    kill -0 "$pid" 2>/dev/null || { cat "$work/run-$uid.log" >&2; fail "the program ended after start-up for user $uid"; }
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# check_user_folder <uid>: what the first start left in the user's folder.
check_user_folder() {
    local uid="$1"
    local data="$scratch/home/$uid/.local/share/chenchuan-raffle/Data"
    check "user $uid: data folder is theirs" test "$(stat -c %u "$data")" = "$uid"
    local entries
    # The lock of the running program is left behind by the kill above.
    entries="$(cd "$data" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vx 'chenchuan-raffle.lock' \
        | LC_ALL=C sort | tr '\n' ' ')"
    # The database, the three folders, and the settings the prize list
    # writes at every start.
    check "user $uid: data folder holds $entries" \
        test "$entries" = "Config.ini Data.dll 奖品图片 抽奖音乐 背景图片 "
    for cue in 运行程序.mp3 抽奖进行中.mp3 抽奖停止.mp3 展示中奖名单.mp3; do
        check "user $uid: cue $cue" cmp -s "$data/抽奖音乐/$cue" "$root/usr/share/chenchuan-raffle/Data/抽奖音乐/$cue"
    done
    check "user $uid: the database is keyed" test "$(head -c 15 "$data/Data.dll")" != "SQLite format 3"
    local schema
    schema="$(printf "PRAGMA key='mub&tek';\nSELECT name FROM sqlite_master WHERE name IN ('tb_Prize','tb_Name','vb_Prize_HadNum') ORDER BY name;\nSELECT count(*) FROM tb_Name;\n" \
        | sqlcipher "$data/Data.dll" 2>&1 | tr '\n' ' ')"
    check "user $uid: the database holds the schema ($schema)" test "$schema" = "tb_Name tb_Prize vb_Prize_HadNum 0 "
    check "user $uid: without the key it does not open" \
        grep -q 'not a database' <<<"$(printf 'SELECT count(*) FROM sqlite_master;\n' | sqlcipher "$data/Data.dll" 2>&1)"
}

start_user 60101
check_user_folder 60101
# A job on the command line, without a display, works on the same folder.
names="$scratch/home/60101/names.txt"
printf '张三\n李四\nO'"'"'Neil\n' >"$names"
chown 60101:60101 "$names"
job="$(env -i HOME="$scratch/home/60101" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    setpriv --reuid=60101 --regid=60101 --clear-groups -- "$root/usr/bin/chenchuan-raffle" --import "$names" 2>&1)" \
    || fail "the import job failed: $job"
check "user 60101: the import job reports ($job)" grep -q '^saved 3' <<<"$job"
count="$(printf "PRAGMA key='mub&tek';\nSELECT count(*) FROM tb_Name;\n" \
    | sqlcipher "$scratch/home/60101/.local/share/chenchuan-raffle/Data/Data.dll" 2>&1)"
check "user 60101: the job's names are in their own database" test "$count" = 3
first_db="$(md5sum <"$scratch/home/60101/.local/share/chenchuan-raffle/Data/Data.dll")"
start_user 60102
check_user_folder 60102
check "the first user's database is untouched by the second" \
    test "$(md5sum <"$scratch/home/60101/.local/share/chenchuan-raffle/Data/Data.dll")" = "$first_db"
check "nothing was written beside the installed program" test "$(cd "$root" && find usr -print | sort)" = "$installed_files"
check "the installed program tells its version" \
    test "$(env -i PATH=/usr/bin:/bin setpriv --reuid=60101 --regid=60101 --clear-groups -- "$root/usr/bin/chenchuan-raffle" --version)" \
    = "chenchuan-raffle $version"

# ------------------------------------------- lintian's verdict and apt's plan
if ! wait "$lintian_pid"; then
    cat "$work/lintian.log" >&2
    fail "lintian reports errors"
fi
echo "ok: lintian reports no errors ($(grep -c '^W:' "$work/lintian.log" || true) warnings, in $work/lintian.log)"
if [ -n "$plan_pid" ]; then
    wait "$plan_pid" || { cat "$work/apt-plan.log" >&2; fail "apt cannot install the package on a machine with nothing installed"; }
    for pkg in chenchuan-raffle libqt6multimedia6 libsqlcipher0 fonts-wqy-microhei gstreamer1.0-plugins-good; do
        check "apt would install $pkg" grep -q "^Inst $pkg " "$work/apt-plan.log"
    done
fi

# ---------------------------------------------------------------- 5. remove
dpkg --root="$root" --force-depends --force-script-chrootless -P chenchuan-raffle >"$work/dpkg-remove.log" 2>&1 \
    || { cat "$work/dpkg-remove.log" >&2; fail "dpkg could not remove the package"; }
check "nothing of the package is left" test -z "$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*' -print)"

echo "the package installs, works for two users and removes cleanly"
