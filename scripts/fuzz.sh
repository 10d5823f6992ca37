#!/bin/bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer targets with clang in
# build-fuzz and runs each (all when none is named) for SECONDS (default 25)
# on one core. Each target starts from its seeds in tests/fuzz/corpus/<target>/
# and keeps what it finds in build-fuzz/corpus/<target>/, so longer runs go on
# where earlier ones stopped; the seed folders are never written. A crash
# leaves its input in build-fuzz/artifacts/<target>/ and fails the script.
# Inputs are at most 4096 bytes and take at most 10 s; the reader fuzzers'
# recordings are up to READER_MAX_LEN bytes (default 16384) and take up to
# 30 s (their key-frame steps are slow under the sanitizers), and the
# operations fuzzer's sequences are 64 calls at most (129 bytes). This is
# the sanitizer build (scripts/fuzz-build.sh asan); long runs go through
# scripts/fuzz-campaign.sh, which adds the fast build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
shift || true
bash scripts/fuzz-build.sh asan >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=()
    for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
# No quarantine: freed blocks go back at once, which keeps a reader target's
# memory near 90 MB instead of 400 MB and makes it a third faster; a use
# after free is then caught only until the block is handed out again.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
    work=build-fuzz/corpus/$target
    artifacts=build-fuzz/artifacts/$target/
    mkdir -p "$work" "$artifacts"
    max_len=4096
    timeout=10
    extra=()
    case $target in
        fuzz_reader | fuzz_reader_memory)
            max_len=${READER_MAX_LEN:-16384}
            timeout=30
            ;;
        fuzz_reader_ops)
            # Whole sequences from the start: libFuzzer would otherwise grow
            # the length a few bytes at a time over thousands of executions.
            max_len=129
            timeout=30
            extra=(-len_control=0)
            ;;
    esac
    echo "== $target: ${seconds}s"
    if ! build-fuzz/tests/fuzz/"$target" "$work" "tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$artifacts" "${extra[@]}" 2>build-fuzz/"$target".log; then
        tail -n 60 build-fuzz/"$target".log
        status=1
    fi
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' build-fuzz/"$target".log || true
    grep -E '#[0-9]+ +DONE' build-fuzz/"$target".log | tail -n 1 || true
done
exit $status
