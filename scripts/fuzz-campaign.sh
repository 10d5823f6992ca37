#!/bin/bash
# fuzz-campaign.sh HOURS: a long fuzzing run of every target, one after the
# other on one core (start it with nice; it takes HOURS in all). The reader
# targets get most of the time, the small parsers a little each. Each target
# goes on from its seeds and from what earlier campaigns kept in
# build-fuzz/campaign/<target>/. At the end the corpus is merged into
# tests/fuzz/corpus/<target>/ (minimised afresh; what fuzz_reader finds goes
# to fuzz_reader_memory's folder), the inputs kept are run through a build
# with clang's source-based coverage (build-fuzz-cov), and a table is
# printed: per target the executions, the rate, the line coverage of reader/
# and the crashes found (left in build-fuzz/campaign/artifacts/<target>/).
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

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
camp=build-fuzz/campaign
mkdir -p "$camp"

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

if [ "$report_only" != --report ]; then
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON -DDZO_FUZZ=ON \
    -DDZO_BUILD_TOOLS=OFF -DDZO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j 1 --target dzo_fuzzers

# Runs a target for its share; a crash stops the target's run, is kept, and
# the target goes on from where it stood until its time is used.
for target in "${order[@]}"; do
    seconds=$((total * ${share[$target]} / 100))
    [ "$seconds" -ge 1 ] || seconds=1
    work=$camp/$target
    artifacts=$camp/artifacts/$target/
    mkdir -p "$work" "$artifacts"
    echo "== $target: ${seconds}s ($(date -u +%H:%M:%S))"
    end=$((SECONDS + seconds))
    run=0
    while [ $SECONDS -lt "$end" ]; do
        run=$((run + 1))
        left=$((end - SECONDS))
        build-fuzz/tests/fuzz/"$target" "$work" "tests/fuzz/corpus/$target" -max_total_time="$left" \
            -timeout=30 -rss_limit_mb=2048 -max_len="$(max_len_of "$target")" \
            -len_control="$(len_control_of "$target")" -print_final_stats=1 \
            -artifact_prefix="$artifacts" >"$camp/$target.$run.log" 2>&1 || true
        # Without a crash the run used its time; after one, the next run goes on.
        grep -qE '^==[0-9]+==ERROR|check failed|deadly signal|Timeout|out-of-memory' "$camp/$target.$run.log" || break
        [ $((end - SECONDS)) -gt 5 ] || break
    done
done

# Merging: each folder is minimised afresh from its inputs and the
# campaign's, edges only (not how often each ran): far fewer inputs for the
# repository, the same lines reached.
for target in "${order[@]}"; do
    [ -z "${merged_into[$target]:-}" ] || continue
    seeds=tests/fuzz/corpus/$target
    inputs=("$seeds" "$camp/$target")
    for other in "${!merged_into[@]}"; do
        [ "${merged_into[$other]}" != "$target" ] || inputs+=("$camp/$other")
    done
    fresh=$camp/$target.merged
    rm -rf "$fresh" && mkdir -p "$fresh"
    if build-fuzz/tests/fuzz/"$target" -merge=1 -use_counters=0 -max_len="$(max_len_of "$target")" "$fresh" \
        "${inputs[@]}" >"$camp/$target.merge.log" 2>&1 && [ -n "$(ls -A "$fresh")" ]; then
        rm -f "$seeds"/* && cp "$fresh"/* "$seeds"/
    else
        echo "merging $target failed: $camp/$target.merge.log"
    fi
done
fi

# Coverage of reader/ by what each target keeps, in the coverage build.
CC=clang CXX=clang++ cmake -S . -B build-fuzz-cov -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZO_WERROR=ON -DDZO_FUZZ=ON \
    -DDZO_FUZZ_COVERAGE=ON -DDZO_BUILD_TOOLS=OFF -DDZO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz-cov -j 1 --target dzo_fuzzers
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

printf '\n%-22s %12s %8s %22s %8s %14s\n' target executions "per s" "reader/ lines" crashes "last new at"
grand=0
for target in "${order[@]}"; do
    execs=0
    for log in "$camp/$target".[0-9]*.log; do
        [ -e "$log" ] || continue
        n=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{ print $2 }' | tail -n 1 || true)
        t=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/^#([0-9]+).*/\1/' || true)
        execs=$((execs + ${n:-${t:-0}}))
    done
    seconds=$((total * ${share[$target]} / 100))
    crashes=$(find "$camp/artifacts/$target" -type f | wc -l)
    lines=$(line_coverage "$cov/$target.profdata" "build-fuzz-cov/tests/fuzz/$target")
    # The execution of the last run at which coverage last grew.
    last=$(cat "$camp/$target".[0-9]*.log 2>/dev/null | grep -E '^#[0-9]+[[:space:]]+NEW' | tail -n 1 | sed -E 's/^#([0-9]+).*/\1/' || true)
    printf '%-22s %12d %8d %22s %8d %14s\n' "$target" "$execs" $((execs / (seconds > 0 ? seconds : 1))) "$lines" \
        "$crashes" "${last:--}"
    [[ " ${reader_targets[*]} " == *" $target "* ]] && grand=$((grand + execs))
done
readers=()
for target in "${reader_targets[@]}"; do readers+=("build-fuzz-cov/tests/fuzz/$target"); done
printf '%-22s %12d %8s %22s\n' "reader targets" "$grand" "" "$(line_coverage "$cov/readers.profdata" "${readers[@]}")"
