#!/bin/bash
# fuzz-campaign.sh HOURS: a long fuzzing run of every target, one after the
# other (start it with nice; it takes HOURS in all) on two cores: each target
# runs at once in the fast build (UndefinedBehaviorSanitizer alone,
# build-fuzz-fast) on one core and in the sanitizer build (AddressSanitizer
# as well, build-fuzz) on the other, both on the same corpus folder, each
# taking up what the other adds (-reload=1). The reader targets get most of
# the time, the small parsers a little each. Each target goes on from its
# seeds and from what earlier campaigns kept in build-fuzz/campaign/<target>/.
# Then every input kept and every crash of the fast build is replayed through
# the sanitizer build; a crash of either build, or of the replay, is left in
# build-fuzz/campaign/artifacts/<target>/ and fails the campaign (exit 1).
# At the end the corpus is merged into tests/fuzz/corpus/<target>/
# (minimised afresh; what fuzz_reader finds goes to fuzz_reader_memory's
# folder), the inputs kept are run through a build with clang's source-based
# coverage (build-fuzz-cov), and a table is printed: per target the
# executions of each build, the rate, the line coverage of reader/ and the
# crashes found.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:?usage: fuzz-campaign.sh HOURS [--report]}
# --report: no fuzzing and no merging, only the coverage and the table of the
# campaign that ran last (its logs in build-fuzz/campaign/).
report_only=${2:-}
total=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
# Shares of the time in percent; the reader targets first.
declare -A share=([fuzz_reader_memory]=50 [fuzz_reader_ops]=22 [fuzz_reader]=10 [fuzz_flv_tail]=3
    [fuzz_flv_hevc_packet]=3 [fuzz_container_probe]=3 [fuzz_key_frame_map]=3 [fuzz_flv_metadata]=1
    [fuzz_rec_file_name]=1 [fuzz_date_time]=1 [fuzz_folder_names]=1 [fuzz_ini_file]=2)
order=(fuzz_reader_memory fuzz_reader_ops fuzz_reader fuzz_flv_tail fuzz_flv_hevc_packet fuzz_container_probe
    fuzz_key_frame_map fuzz_flv_metadata fuzz_rec_file_name fuzz_date_time fuzz_folder_names fuzz_ini_file)
reader_targets=(fuzz_reader_memory fuzz_reader_ops fuzz_reader)
# The file-based target's folder holds the recordings that the operations
# target plays (made by make_reader_seeds.sh) and is left as it is; what its
# campaign finds is merged into the in-memory target's folder, which takes
# the same bytes.
declare -A merged_into=([fuzz_reader]=fuzz_reader_memory)

# No quarantine in the sanitizer build: its memory stays near 90 MB a target
# instead of 400 MB, and it runs a third faster.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
camp=build-fuzz/campaign
mkdir -p "$camp"
builds=(fast asan)
declare -A build_dir=([fast]=build-fuzz-fast [asan]=build-fuzz)

# The operations target takes whole sequences from the start (libFuzzer
# would grow the length a few bytes at a time).
len_control_of() {
    case $1 in
        fuzz_reader_ops) echo 0 ;;
        *) echo 100 ;;
    esac
}

max_len_of() {
    case $1 in
        fuzz_reader | fuzz_reader_memory) echo 16384 ;;
        fuzz_reader_ops) echo 129 ;;
        *) echo 4096 ;;
    esac
}

# run_target TARGET BUILD SECONDS: the target in one build for its share; a
# crash stops that run, is kept, and the build goes on from where it stood
# until its time is used.
run_target() {
    local target=$1 build=$2 seconds=$3
    local work=$camp/$target artifacts=$camp/artifacts/$target/$build/
    mkdir -p "$work" "$artifacts"
    local end=$((SECONDS + seconds)) run=0 log
    while [ $SECONDS -lt "$end" ]; do
        run=$((run + 1))
        log=$camp/$target.$build.$run.log
        "${build_dir[$build]}"/tests/fuzz/"$target" "$work" "tests/fuzz/corpus/$target" \
            -max_total_time=$((end - SECONDS)) -reload=1 -timeout=30 -rss_limit_mb=2048 \
            -max_len="$(max_len_of "$target")" -len_control="$(len_control_of "$target")" \
            -print_final_stats=1 -artifact_prefix="$artifacts" >"$log" 2>&1 || true
        # Without a crash the run used its time; after one, the next run goes on.
        grep -qE '^==[0-9]+==ERROR|check failed|deadly signal|Timeout|out-of-memory' "$log" || break
        [ $((end - SECONDS)) -gt 5 ] || break
    done
}

# replay TARGET: every input kept and every crash of the fast build through
# the sanitizer build. A merge goes on past an input that crashes and
# answers 0, so what counts is what it leaves in its artifact folder.
replay() {
    local target=$1
    local artifacts=$camp/artifacts/$target/replay/ scratch=$camp/$target.replay
    mkdir -p "$artifacts"
    rm -rf "$scratch" && mkdir -p "$scratch"
    build-fuzz/tests/fuzz/"$target" -merge=1 -timeout=30 -rss_limit_mb=2048 -max_len="$(max_len_of "$target")" \
        -artifact_prefix="$artifacts" "$scratch" "$camp/$target" "$camp/artifacts/$target/fast" \
        >"$camp/$target.replay.log" 2>&1 || true
    rm -rf "$scratch"
}

if [ "$report_only" != --report ]; then
for build in "${builds[@]}"; do DZO_JOBS=1 bash scripts/fuzz-build.sh "$build" >/dev/null; done
# The crashes of an earlier campaign were looked at then; this one's start empty.
rm -rf "$camp/artifacts.previous"
[ ! -d "$camp/artifacts" ] || mv "$camp/artifacts" "$camp/artifacts.previous"
rm -f "$camp"/*.log

for target in "${order[@]}"; do
    seconds=$((total * ${share[$target]} / 100))
    [ "$seconds" -ge 1 ] || seconds=1
    echo "== $target: ${seconds}s in each build ($(date -u +%H:%M:%S))"
    for build in "${builds[@]}"; do run_target "$target" "$build" "$seconds" & done
    wait
    replay "$target"
done

# Merging: each folder is minimised afresh from its inputs and the
# campaign's, edges only (not how often each ran): far fewer inputs for the
# repository, the same lines reached. An input that crashes is left out and
# kept with the replay's.
for target in "${order[@]}"; do
    [ -z "${merged_into[$target]:-}" ] || continue
    seeds=tests/fuzz/corpus/$target
    inputs=("$seeds" "$camp/$target")
    for other in "${!merged_into[@]}"; do
        [ "${merged_into[$other]}" != "$target" ] || inputs+=("$camp/$other")
    done
    fresh=$camp/$target.merged
    rm -rf "$fresh" && mkdir -p "$fresh"
    if build-fuzz/tests/fuzz/"$target" -merge=1 -use_counters=0 -max_len="$(max_len_of "$target")" \
        -artifact_prefix="$camp/artifacts/$target/replay/" "$fresh" "${inputs[@]}" >"$camp/$target.merge.log" 2>&1 &&
        [ -n "$(ls -A "$fresh")" ]; then
        rm -f "$seeds"/* && cp "$fresh"/* "$seeds"/
    else
        echo "merging $target failed: $camp/$target.merge.log"
    fi
done
fi

# Coverage of reader/ by what each target keeps, in the coverage build.
DZO_JOBS=1 bash scripts/fuzz-build.sh coverage >/dev/null
cov=build-fuzz-cov/coverage
rm -rf "$cov" && mkdir -p "$cov"
# line_coverage PROFILE BINARY...: the line coverage of reader/ in percent,
# over the reader files that the programs hold.
line_coverage() {
    local profile=$1
    shift
    local objects=("$1")
    shift
    for binary in "$@"; do objects+=(-object "$binary"); done
    llvm-cov report "${objects[@]}" -instr-profile="$profile" |
        awk '$1 ~ /^reader\// { lines += $8; missed += $9 } END { if (lines) printf "%.1f%% of %d", 100 * (lines - missed) / lines, lines }'
}
for target in "${order[@]}"; do
    LLVM_PROFILE_FILE="$cov/$target.%p.profraw" build-fuzz-cov/tests/fuzz/"$target" -runs=0 \
        -max_len="$(max_len_of "$target")" "tests/fuzz/corpus/$target" >"$cov/$target.log" 2>&1 || true
    llvm-profdata merge -sparse "$cov/$target".*.profraw -o "$cov/$target.profdata"
done
llvm-profdata merge -sparse "$cov"/fuzz_reader*.profdata -o "$cov/readers.profdata"

# executions_of LOG...: the executions the runs of those logs made.
executions_of() {
    local execs=0 n t
    for log in "$@"; do
        [ -e "$log" ] || continue
        n=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{ print $2 }' | tail -n 1 || true)
        t=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/^#([0-9]+).*/\1/' || true)
        execs=$((execs + ${n:-${t:-0}}))
    done
    echo "$execs"
}

printf '\n%-22s %12s %12s %8s %22s %8s %14s\n' target "fast build" "asan build" "per s" "reader/ lines" crashes \
    "last new at"
grand=0
found=0
for target in "${order[@]}"; do
    fast=$(executions_of "$camp/$target".fast.[0-9]*.log)
    asan=$(executions_of "$camp/$target".asan.[0-9]*.log)
    seconds=$((total * ${share[$target]} / 100))
    crashes=0
    [ ! -d "$camp/artifacts/$target" ] || crashes=$(find "$camp/artifacts/$target" -type f | wc -l)
    found=$((found + crashes))
    lines=$(line_coverage "$cov/$target.profdata" "build-fuzz-cov/tests/fuzz/$target")
    # The execution (of either build's runs) at which coverage last grew.
    last=$(cat "$camp/$target".*.[0-9]*.log 2>/dev/null | grep -E '^#[0-9]+[[:space:]]+NEW' |
        sed -E 's/^#([0-9]+).*/\1/' | sort -n | tail -n 1 || true)
    printf '%-22s %12d %12d %8d %22s %8d %14s\n' "$target" "$fast" "$asan" \
        $(((fast + asan) / (seconds > 0 ? seconds : 1))) "$lines" "$crashes" "${last:--}"
    [[ " ${reader_targets[*]} " == *" $target "* ]] && grand=$((grand + fast + asan))
done
readers=()
for target in "${reader_targets[@]}"; do readers+=("build-fuzz-cov/tests/fuzz/$target"); done
printf '%-22s %25d %8s %22s\n' "reader targets" "$grand" "" "$(line_coverage "$cov/readers.profdata" "${readers[@]}")"
if [ "$found" -gt 0 ]; then
    echo "crashes found: $camp/artifacts/"
    exit 1
fi
