#!/bin/bash
# test-windows.sh: builds the Windows DLL, zazavo.exe and the test programs
# (scripts/build-windows.sh) and tests them under Wine, headless, in a Wine
# prefix inside build-windows/:
#  - the DLL exports exactly the 34 names (objdump -p);
#  - the DLL carries the project's version in its version resource;
#  - every test program runs once, its output collected through a pipe, and
#    is judged by its own final summary (its XML report: tests run, failed,
#    skipped) against the tests it lists; the test recordings are made by the
#    Linux ffmpeg, which the programs start through the Linux shell;
#  - examples/minimal_host.exe loads the DLL by name and plays a recording;
#  - zazavo.exe answers days, files, events, info and play on the sample
#    disk exactly as the Linux zazavo does (which writes the disk), and
#    writes the same video and audio; and, with the disk mounted as drive R:,
#    answers for R:\, R: and \\?\R:\ what the Linux zazavo answers for it;
#  - an ANSI host (tests/host_folder/settings_host.c) in folders whose names
#    code page 1252 cannot hold reads its Player.ini and LOG.INI and writes
#    its log there.
# Cases and programs that only make sense on Linux are left out, each with its
# reason (the tables below), and the script prints them. Uses build/tools/zazavo of the Linux build, building it
# when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-windows
bash scripts/build-windows.sh

echo "== the DLL's exports"
sh tests/interface/check_dll_exports.sh "$build/duruzuruz_ova.dll" tests/interface/expected_exports.txt
echo "exactly the $(wc -l <tests/interface/expected_exports.txt) ZAZAVO_ functions, undecorated"

# Wine without a display, without its .NET and HTML engines, quiet.
export WINEPREFIX=$root/$build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
# The FFmpeg DLLs (and what they need) are found in dist/.
export WINEPATH="Z:${root//\//\\}\\$build\\dist"
export TZ=UTC
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== a Wine prefix in $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
fi
# One Wine server for the whole run, ended with the script.
wineserver --persistent=60 >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# program|gtest pattern|why the case is left out on Windows
excluded=(
    "names_and_groups_tests|CRecSearch.GetRecFileTimeTIsTheNamesWallClockInEveryZone:LastWriteFallback.GetRecFileTimeOrderAndUtcFileTime:LastWriteFallback.ParseRecFileNameGivesLocalTime|the case sets TZ inside the process; Windows' time zone is the system's, which TZ does not change"
    "search_exports_tests|EventSearch.TimeFromTheFolderNameOrTheLocalLastWriteTime:RecordingTimes.*|the case sets TZ inside the process; Windows' time zone is the system's"
    "search_exports_tests|CheckFolder.LinksToFoldersAreNotEntered:DaySearch.LinkToADayFolderIsNotReported:FileSearchBadInput.LinksToFoldersAreNotEntered|the case makes symbolic links of a POSIX file system"
    "search_exports_tests|DaySearch.NamesWithSpacesDotsAndNonAsciiBytes:FileSearchBadInput.NamesWithSpacesDotsAndNonAsciiBytes|the case writes names that are not valid UTF-8 through std::filesystem; the ANSI services of Windows read names in the ANSI code page"
    "search_exports_tests|RealRecording.DeletedFileFailsItsCheckWhileTheHostPlaysOn|Windows keeps the name of a deleted file that is still open until its last handle closes"
    "reader_tests|RecFileCacheTest.NamesDifferingInCaseGetTwoReaders|names differing only in case name one file on Windows"
    "reader_tests|RecFileCacheTest.ANameThatNamesAnotherFileNowGetsANewReader:RecFileCacheReplaced.*|the case renames a file over one that is open, which Windows refuses"
    "reader_tests|RecFileCacheTest.FailedOpenLeavesTheTableUnchanged:RecFileCacheTeardown.ClosesAndDestroysEveryReaderStillOpen|the case counts the open descriptors in Linux's /proc/self/fd"
    "robustness_tests|DeepTrees.FileSearchReportsWhatWholePathsReach|the case makes symbolic links of a POSIX file system"
    "platform_tests|LocalTime.FailsWhereTheLocalTimeLeavesTheCalendar:*BerlinLocalTime.*:FileTimeToDosDateTime.OfALocalFileTimeInBerlin:LocalStandardTimeToUnix.IgnoresDaylightSaving:LocalYearOf.UsesTheLocalZone|the case sets TZ inside the process; Windows' time zone is the system's"
    "platform_tests|FileTimeToSystemTime.AgreesWithGmtimeOverCenturies|its reference, gmtime of the C run-time, knows no time before 1970 on Windows"
    "log_tests|DeleteOldLogFiles.SkipsFileThatCannotBeDeleted|a file name holding '\\' exists only on a POSIX file system"
)

filter_of() {
    local program=$1 entry patterns=""
    for entry in "${excluded[@]}"; do
        IFS='|' read -r name pattern _ <<<"$entry"
        [ "$name" = "$program" ] && patterns+="${patterns:+:}$pattern"
    done
    if [ -n "$patterns" ]; then echo "-$patterns"; else echo "*"; fi
}

# program|why the whole program does not run under Wine
excluded_programs=(
    "zazavo_tests|zazavo.exe is held against the Linux zazavo instead, command by command, byte for byte (below)"
    "realworld_tests|it runs tools/dzo_compare, which is built on Linux only, over the real-world recordings"
    "export_guard_tests|it replaces the program's operator new to make allocations fail; it is not cross-built"
    "tools.report_in_browser|it renders the page in Linux's Chromium; zazavo.exe's report is compared with the Linux page below"
    "interface.ffmpeg_only_in_reader|it reads the sources, which are the same for both systems"
    "fuzz targets (tests/fuzz)|libFuzzer comes with clang's Linux run-time"
)

echo "== test programs left out on Windows"
for entry in "${excluded_programs[@]}"; do
    IFS='|' read -r name reason <<<"$entry"
    echo "  $name: $reason"
done
echo "== test cases left out on Windows"
for entry in "${excluded[@]}"; do
    IFS='|' read -r name pattern reason <<<"$entry"
    echo "  $name $pattern: $reason"
done

echo "== test programs under Wine"
mkdir -p "$build/test-logs"
programs=(support_tests names_and_groups_tests search_exports_tests interface_tests log_tests platform_tests reader_tests
          reader_hevc_tests robustness_tests)
# The tests a program will run under the filter, from its own list (the
# disabled ones are listed but never run).
expected_tests() {
    local program=$1
    (cd "$build/tests" && wine "$program.exe" --gtest_list_tests --gtest_filter="$(filter_of "$program")" 2>/dev/null) |
        tr -d '\r' | awk '/^[^ ]/ { suite = $1 } /^  / && suite !~ /^DISABLED_/ && $1 !~ /^DISABLED_/ { n++ }
                          END { print n + 0 }'
}

# Runs one program with its output through a pipe: the tests start child
# processes of the same program, and a log file shared with them would be
# written at several offsets at once. The verdict is the program's own: its
# exit status and its XML report, which only the program itself writes (the
# children get no --gtest_output) and only when it has run to the end.
run_program() {
    local program=$1 start status expected xml verdict
    start=$(date +%s)
    expected=$(expected_tests "$program")
    xml=$root/$build/test-logs/$program.xml
    rm -f "$xml"
    set +e
    (cd "$build/tests" && wine "$program.exe" --gtest_filter="$(filter_of "$program")" --gtest_output="xml:Z:$xml" 2>&1) |
        tr -d '\r' >"$build/test-logs/$program.log"
    status=${PIPESTATUS[0]}
    set -e
    verdict=$(python3 - "$xml" "$expected" "$status" <<'PYTHON'
import os, sys, xml.etree.ElementTree as tree
path, expected, status = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if not os.path.exists(path):
    print(f"FAILED (exit status {status}, no summary of its own: it stopped before the end; {expected} tests expected)")
    sys.exit()
cases = [case for case in tree.parse(path).getroot().iter("testcase") if case.get("status") == "run"]
failed = sum(1 for case in cases if case.find("failure") is not None or case.find("error") is not None)
skipped = sum(1 for case in cases if case.find("skipped") is not None or case.get("result") == "skipped")
passed = len(cases) - failed - skipped
ok = status == 0 and failed == 0 and len(cases) == expected and expected > 0
print(f"{'passed' if ok else 'FAILED'} ({len(cases)} of {expected} tests run: {passed} passed, {failed} failed, "
      f"{skipped} skipped; exit status {status})")
PYTHON
    )
    echo "$program: $verdict, $(($(date +%s) - start)) s"
    [ "${verdict%% *}" = passed ]
}
failed=()
for program in "${programs[@]}"; do
    if ! run_program "$program"; then
        failed+=("$program")
        grep -E '^\[  FAILED  \]|Failure|Which is' "$build/test-logs/$program.log" | head -n 40 || true
    fi
done

echo "== zazavo.exe against the Linux zazavo"
linux_zazavo=build/tools/zazavo
if [ ! -x "$linux_zazavo" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j 2 --target zazavo duruzuruz_ova >/dev/null
fi
work=$build/zazavo-check
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
"$linux_zazavo" sample "$work/disk" >/dev/null
recording=disk/2024-05-17/02_1_0_0_2024051708300000.flv
commands=("--version" "days disk" "files disk/2024-05-17" "events disk" "match $recording" "check disk/2024-05-18"
          "info $recording" "keys $recording" "play $recording --video @/ch1.h264 --audio @/ch1.wav" "report disk")
zazavo_failed=0
for command in "${commands[@]}"; do
    read -r -a linux_args <<<"${command//@/linux}"
    read -r -a windows_args <<<"${command//@/windows}"
    (cd "$work" && "$root/$linux_zazavo" "${linux_args[@]}" >linux.out 2>&1) || true
    (cd "$work" && wine "$root/$build/dist/zazavo.exe" "${windows_args[@]}" >windows.out 2>&1) || true
    sed -e 's/\r$//' -e 's#windows/#linux/#g' "$work/windows.out" >"$work/windows.cmp"
    if cmp -s "$work/linux.out" "$work/windows.cmp"; then
        echo "zazavo ${command//@\//}: same"
    else
        echo "zazavo ${command//@\//}: DIFFERS"
        diff "$work/linux.out" "$work/windows.cmp" | head -n 20 || true
        zazavo_failed=1
    fi
done
for output in ch1.h264 ch1.wav; do
    if cmp -s "$work/linux/$output" "$work/windows/$output"; then
        echo "play output $output: same bytes"
    else
        echo "play output $output: DIFFERS"
        zazavo_failed=1
    fi
done
# The sample disk as a drive of its own (an SD card mounted as R:), named as a
# drive root and with the long-path prefix: zazavo.exe answers as the Linux
# zazavo does on "disk", once the Windows paths are written as the Linux ones.
ln -sfn "$root/$work/disk" "$WINEPREFIX/dosdevices/r:"
drive_commands=("days R:\\|days disk" "days R:|days disk" "report R:\\|report disk"
                "check R:\\2024-05-18|check disk/2024-05-18" "days \\\\?\\R:\\|days disk"
                "files \\\\?\\R:\\2024-05-17\\|files disk/2024-05-17" "events \\\\?\\R:\\|events disk"
                "check \\\\?\\R:\\2024-05-18\\|check disk/2024-05-18" "report \\\\?\\R:\\|report disk")
for pair in "${drive_commands[@]}"; do
    read -r -a windows_args <<<"${pair%%|*}"
    read -r -a linux_args <<<"${pair#*|}"
    (cd "$work" && "$root/$linux_zazavo" "${linux_args[@]}" >linux.out 2>&1) || true
    (cd "$work" && wine "$root/$build/dist/zazavo.exe" "${windows_args[@]}" >windows.out 2>&1) || true
    # R:\, R:/ and \\?\R:\ stand for disk/; the separators Windows joined with are '\'.
    sed -e 's/\r$//' -e 's#\\\\\\\\?\\\\R:\\\\#disk/#g' -e 's#\\\\?\\R:\\#disk/#g' \
        -e 's#R:[\\/]#disk/#g' -e 's#R:#disk/#g' -e 's#\\\\\\\\#/#g' -e 's#\\#/#g' "$work/windows.out" >"$work/windows.cmp"
    if cmp -s "$work/linux.out" "$work/windows.cmp"; then
        echo "zazavo ${windows_args[*]}: same as ${linux_args[*]}"
    else
        echo "zazavo ${windows_args[*]}: DIFFERS from ${linux_args[*]}"
        diff "$work/linux.out" "$work/windows.cmp" | head -n 20 || true
        zazavo_failed=1
    fi
done
rm -f "$WINEPREFIX/dosdevices/r:"

# The sample disk is the Linux zazavo's: the LGPL DLLs have no H.264 encoder.
# zazavo.exe says so and writes nothing.
if (cd "$work" && wine "$root/$build/dist/zazavo.exe" sample windows-disk >sample.out 2>&1) ||
    [ -e "$work/windows-disk" ] || ! grep -q 'no H.264 encoder' "$work/sample.out"; then
    echo "zazavo sample: does not refuse cleanly"
    cat "$work/sample.out"
    zazavo_failed=1
else
    echo "zazavo sample: refused, as the Windows DLLs have no H.264 encoder"
fi
[ "$zazavo_failed" = 0 ] || failed+=(zazavo.exe)

# A host installed in a folder whose name the ANSI code page cannot hold (a
# Chinese folder, and a Polish one: code page 1252 has neither 'Ł' nor 'ź'
# and makes "Lódz" of "Łódź"), beside one in a plain folder. Wine takes the
# ANSI code page from the locale: LC_ALL=C.UTF-8 gives 1252, which the host
# prints and the check requires. Player.ini says IsReadFileInfo=1, so every
# group the host's search reports has its duration read; LOG.INI says LEVEL=1,
# so the search leaves a log beside the host.
echo "== a host in a folder outside the ANSI code page"
host_failed=0
for pair in "plain|viewer" "播放器|viewer" "Łódź|przeglądarka"; do
    folder=$work/hosts/${pair%%|*}
    host=${pair#*|}
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$build/tests/settings_host.exe" "$folder/$host.exe"
    cp "$build/dist/duruzuruz_ova.dll" "$folder/"
    printf '[Config]\r\nIsReadFileInfo=1\r\n' >"$folder/Player.ini"
    printf '[LOG]\r\nLEVEL=1\r\n' >"$folder/LOG.INI"
    (cd "$work" && LC_ALL=C.UTF-8 wine "$root/$folder/$host.exe" 'disk\2024-05-17\' 2>&1) | tr -d '\r' \
        >"$work/host.out" || true
    read_groups=$(sed -n 's/^groups: \([1-9][0-9]*\), with durations read: \1$/\1/p' "$work/host.out")
    logs=0
    if [ -d "$folder/Log/$host" ]; then logs=$(find "$folder/Log/$host" -name '*.log' -size +0 | wc -l); fi
    if grep -qx 'code page: 1252' "$work/host.out" && [ -n "$read_groups" ] && [ "$logs" -gt 0 ]; then
        echo "$folder/$host.exe: settings honoured ($read_groups groups with durations read), log written"
    else
        echo "$folder/$host.exe: FAILED ($logs log files)"
        cat "$work/host.out"
        host_failed=1
    fi
done
[ "$host_failed" = 0 ] || failed+=(settings_host.exe)

# The release zip, unpacked: its zazavo.exe finds the DLL and FFmpeg's beside
# itself (WINEPATH, which names dist/, is cleared for it).
echo "== the release zip"
zip=$(bash scripts/package.sh zip | tail -n 1)
rm -rf "$work/unzipped"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unzipped"
unzipped=$(find "$root/$work/unzipped" -name zazavo.exe -printf '%h\n')
(cd "$work" && WINEPATH= wine "$unzipped/zazavo.exe" --version 2>&1) | tr -d '\r' >"$work/zip-version.out" || true
(cd "$work" && WINEPATH= wine "$unzipped/zazavo.exe" days disk 2>&1) | tr -d '\r' >"$work/zip-days.out" || true
if [ "$(cat "$work/zip-version.out")" = "$("$linux_zazavo" --version)" ] &&
    cmp -s "$work/zip-days.out" <(cd "$work" && "$root/$linux_zazavo" days disk 2>&1); then
    echo "$(basename "$zip"): zazavo.exe from it answers --version and days as the Linux zazavo"
else
    echo "$(basename "$zip"): zazavo.exe from it FAILED"
    cat "$work/zip-version.out" "$work/zip-days.out"
    failed+=(zip)
fi

# The minimal host finds duruzuruz_ova.dll by name, through WINEPATH in dist/.
echo "== examples/minimal_host.exe"
if (cd "$work" && wine "$root/$build/examples/minimal_host.exe" "$recording" 2>&1) | tr -d '\r' >"$work/minimal_host.out" &&
    grep -q '^stepped through [1-9][0-9]* key frames$' "$work/minimal_host.out"; then
    sed -n '1,2p;$p' "$work/minimal_host.out"
else
    echo "minimal_host.exe: FAILED"
    cat "$work/minimal_host.out"
    failed+=(minimal_host.exe)
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "Windows tests failed: ${failed[*]} (logs in $build/test-logs)" >&2
    exit 1
fi
echo "Windows tests passed"
