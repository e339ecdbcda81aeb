#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2094  # scripts for bash -c are quoted on purpose; a file is read and written by different commands
# Runs the yalpack program as a user does:
#   yalpack_cli_test.sh [--group NAME | --list] [EMULATOR...] YALPACK GOLDEN_DIR
# The checks come in groups, each a function group_NAME() below that starts in an empty folder of
# its own and makes the files it needs. --group NAME runs one group, --list prints the names, and
# without either every group runs, one after the other. tests/CMakeLists.txt reads the names from
# the same lines, one test per group.
# Under Wine the emulator is the wine-run script and its prefix; the checks of Linux files,
# signals and the terminal then are left out (the group is skipped, exit 77), since a Windows
# program sees none of them there.
set -u
usage() { echo "usage: $0 [--group NAME | --list] [EMULATOR...] YALPACK GOLDEN_DIR" >&2; exit 2; }
list_groups() { sed -En 's/^group_([a-z0-9_]+)\(\) \{.*/\1/p' "${BASH_SOURCE[0]}"; }
only=""
case "${1:-}" in
--list)
    list_groups
    exit 0
    ;;
--group)
    [ $# -ge 2 ] || usage
    only=${2#group_}
    shift 2
    list_groups | grep -qxF -- "$only" ||
        { echo "$0: no group '$only'; the groups are: $(list_groups | tr '\n' ' ')" >&2; exit 2; }
    ;;
esac
[ $# -ge 2 ] || usage
args=("$@")
golden=${args[$# - 1]}
yalpack=${args[$# - 2]}
emulator=("${args[@]:0:$# - 2}")
native=true
[ ${#emulator[@]} -gt 0 ] && native=false
yal() { "${emulator[@]}" "$yalpack" "$@"; }

work=$(mktemp -d)
# Only the script itself cleans up: a background job that a test signals before it has started
# its program must not take the folder with it.
main_shell=$BASHPID
trap '[ "$BASHPID" = "$main_shell" ] && rm -rf "$work"' EXIT
failures=0
skipped=""
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# skip REASON: the group does not apply to this build; it returns at once after this.
skip() { skipped=$1; }
same() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; }
# No temporary file of a job is left in a folder.
# The unfinished files of jobs in a folder (the current one without DIR).
unfinished() { find "${1:-.}" -maxdepth 1 -name '*.yalpack-*'; }
no_leftovers() { [ -z "$(unfinished .)" ] || fail "temporary files left: $(unfinished .)"; }

# expect STATUS STDERR COMMAND...: runs yalpack; compares exit status and stderr (CRs dropped).
expect() {
    local want_status=$1 want_err=$2
    shift 2
    yal "$@" >out.txt 2>err.txt
    local status=$?
    # yalpack never fails without saying why: an exit of 1 with nothing said under Wine is the
    # emulator failing to start the program (seen once on a loaded machine), tried once more.
    if ! $native && [ $status = 1 ] && [ ! -s err.txt ]; then
        yal "$@" >out.txt 2>err.txt
        status=$?
    fi
    local err
    err=$(tr -d '\r' <err.txt)
    [ "$status" = "$want_status" ] || fail "yalpack $*: exit $status, expected $want_status ($err)"
    [ "$err" = "$want_err" ] || fail "yalpack $*: stderr '$err', expected '$want_err'"
}
# status_of COMMAND...: runs it, prints its exit status (its output in out.txt and err.txt).
status_of() { "$@" >out.txt 2>err.txt; echo $?; }
err() { tr -d '\r' <err.txt; }
# feed TEXT: writes to the FIFO open as descriptor 3; a reader that has gone is no reason for
# the test itself to end.
feed() { (trap '' PIPE && printf '%s' "$1" >&3) 2>/dev/null; }

# --- Fixtures ----------------------------------------------------------------------------------
# Hello.TXT, and hello.inf: Hello.TXT packed, byte for byte as group pack_restore checks that the
# program packs it (a 21-byte header, flag BF, six literals, the reference ED FA, "!", flag 00).
make_hello() { printf 'hello, hello, hello!' >Hello.TXT; }
hello_inf_bytes() { printf 'YALLZSS1Hello.TXT\0\0\0\0\277hello,\355\372!\0'; }
make_hello_inf() { make_hello && hello_inf_bytes >hello.inf; }
# The two files a.txt ("first") and b.txt ("second").
make_ab() { printf 'first' >a.txt && printf 'second' >b.txt; }
# fixture_pack SOURCE DST: a packed file that a group's checks start from.
fixture_pack() { yal pack -f "$1" "$2" >/dev/null 2>fixture-err.txt || fail "making $2: $(cat fixture-err.txt)"; }
# A file of any length from a seed: text-like and binary parts.
make_data() { # make_data FILE MEGABYTES
    awk -v mb="$2" 'BEGIN { srand(7); n = 0; while (n < mb * 1048576) {
        line = sprintf("%d the quick brown fox %c%c%c jumps over %d lazy dogs\n", NR++, 65 + int(rand() * 26),
                       97 + int(rand() * 26), 48 + int(rand() * 10), int(rand() * 100000));
        printf "%s", line; n += length(line) } }' >"$1"
}
# packed_with_name FILE NAME-BYTES-AS-PRINTF-FORMAT: the body of hello.inf under another name field.
packed_with_name() {
    local body
    body=$(od -An -tx1 -v -j21 hello.inf | tr -d ' \n')
    # shellcheck disable=SC2059  # the name's bytes are given as a printf format
    { printf 'YALLZSS1'; printf "$2"; head -c 13 /dev/zero; } | head -c 21 >"$1"
    printf '%s' "$body" | sed 's/../\\x&/g' | xargs -0 printf >>"$1"
}
# hello.inf cut short: in the middle of its reference, and on a whole item before it.
make_cut_files() {
    head -c 29 hello.inf >cut-in-reference.inf
    head -c 28 hello.inf >cut-on-item.inf
}

# --- Packing and restoring files ---------------------------------------------------------------
group_pack_restore() {
    make_hello
    expect 0 "" pack Hello.TXT
    [ -f hello.inf ] || fail "pack without DST: no hello.inf beside the source"
    [ "$(od -An -tx1 -j21 hello.inf | tr -d ' \n')" = "bf68656c6c6f2cedfa2100" ] ||
        fail "packed body of Hello.TXT: $(od -An -tx1 hello.inf)"
    [ "$(head -c 17 hello.inf | tail -c 9)" = "Hello.TXT" ] || fail "name field: $(od -c hello.inf | head -2)"
    hello_inf_bytes >fixture.inf
    same fixture.inf hello.inf "the packed Hello.TXT and the hello.inf that the other groups start from"
    mkdir restored
    cp hello.inf restored/
    expect 0 "" unpack restored/hello.inf
    same Hello.TXT restored/Hello.TXT "unpack without DST restores under the stored name beside the packed file"
    expect 0 "" pack Hello.TXT two.inf
    same hello.inf two.inf "pack with DST"
    expect 0 "" unpack two.inf two.txt
    same Hello.TXT two.txt "unpack with DST"
}

# The golden files, byte for byte.
group_golden() {
    local source
    for source in numbers.txt loglines.txt mixed.bin; do
        cp "$golden/$source" .
        expect 0 "" pack "$source" "golden-$source.inf"
        same "$golden/${source%.*}.inf" "golden-$source.inf" "packing $source"
    done
}

# A long base name is cut to 8 characters, as the packer names its files; a packed installer for
# the launcher, which looks for its own name cut to 8 characters.
group_short_names() {
    printf 'long' >"Long name notes.txt"
    expect 0 "" pack "Long name notes.txt"
    [ -f "long nam.inf" ] || fail "pack of a long name: $(ls)"

    printf 'MZ' >INSTALL.EXE
    expect 0 "" pack INSTALL.EXE SETUP.BIN
    expect 0 "yalpack: note: a launcher named INSTALLER.EXE looks for INSTALLE.BIN, not INSTALLER.BIN" \
        pack INSTALL.EXE INSTALLER.BIN
    expect 0 "yalpack: note: a launcher named my.setup.exe looks for my.bin, not my.setup.bin" \
        pack INSTALL.EXE my.setup.bin
    expect 0 "" pack -q INSTALL.EXE LONGNAMED.BIN
    { [ -f INSTALLER.BIN ] && [ -f LONGNAMED.BIN ]; } || fail "a note is no failure: $(ls)"
}

# --- Pipes -------------------------------------------------------------------------------------
group_stdin_stdout() {
    make_hello_inf
    make_data big.txt 12
    yal pack big.txt big.inf 2>err.txt || fail "pack big.txt: $(cat err.txt)"
    yal pack --name big.txt - <big.txt >piped.inf 2>err.txt || fail "pack from a pipe: $(cat err.txt)"
    same big.inf piped.inf "packing standard input with --name and packing the file"
    yal pack -c big.txt | yal unpack - - >piped.txt 2>err.txt || fail "pipe round trip: $(cat err.txt)"
    same big.txt piped.txt "pack -c | unpack - -"
    yal unpack -c big.inf >stdout.txt || fail "unpack -c"
    same big.txt stdout.txt "unpack -c"
    yal pack - <big.txt | yal unpack >fromstdin.txt - 2>err.txt || fail "stdin without DST: $(cat err.txt)"
    same big.txt fromstdin.txt "standard input without DST goes to standard output"

    # A header that comes through a pipe in pieces.
    { head -c 5 hello.inf; sleep 0.3; tail -c +6 hello.inf; } | yal unpack - - >pieces.txt 2>err.txt ||
        fail "a header in pieces: $(cat err.txt)"
    same Hello.TXT pieces.txt "a header in pieces"
}

# --- Several files -----------------------------------------------------------------------------
group_multiple() {
    make_ab
    expect 1 "yalpack: missing.txt: File not found" pack -m a.txt missing.txt b.txt
    { [ -f a.inf ] && [ -f b.inf ]; } || fail "pack -m goes on after a failure: $(ls)"
    mkdir multi
    mv a.inf b.inf multi/
    expect 0 "" unpack -m multi/a.inf multi/b.inf
    same a.txt multi/a.txt "unpack -m"
    same b.txt multi/b.txt "unpack -m"
}

# -m never lets one job overwrite another's output or an operand; a file named twice for one
# output is done once, and the later operand says so; one file named for two outputs is two jobs.
group_multiple_collisions() {
    local i
    printf 'one' >longname1.txt
    printf 'two' >longname2.txt
    printf 'keep' >data.inf
    printf 'data' >data.txt
    expect 1 "yalpack: longname.inf: was written by this command already; not overwritten" pack -m -f longname1.txt longname2.txt
    expect 0 "" unpack longname.inf one.txt
    [ "$(cat one.txt)" = one ] || fail "-m: the first output was overwritten"
    expect 1 "yalpack: data.inf: is also a file to pack; not overwritten
yalpack: data.inf: Source and destination cannot be the same" pack -m -f data.txt data.inf
    [ "$(cat data.inf)" = keep ] || fail "-m: an operand was overwritten"
    rm -f longname.inf
    expect 0 "yalpack: note: longname1.txt: named twice; done once" pack -m longname1.txt longname1.txt
    rm -f longname.inf
    expect 0 "yalpack: note: ./longname1.txt: the same file and output as longname1.txt; done once
yalpack: note: $PWD/longname1.txt: the same file and output as longname1.txt; done once" \
        pack -m longname1.txt ./longname1.txt "$PWD/longname1.txt"
    [ "$(find . -name '*.inf' | wc -l)" = 2 ] || fail "-m: one file under three names packed more than once: $(ls)"
    rm -f longname.inf
    expect 0 "" pack -m -q longname1.txt longname1.txt
    # One file under two names that name two outputs: both are made.
    rm -f longname.inf
    ln longname1.txt hard1.txt
    expect 0 "" pack -m longname1.txt hard1.txt
    [ -f hard1.inf ] || fail "-m: the second of one file's names for another output was dropped: $(ls)"
    if $native; then
        ln -s longname1.txt other.txt
        expect 0 "" pack -m -f longname1.txt other.txt
        [ -f other.inf ] || fail "-m: a link to an earlier operand was dropped: $(ls)"
    fi
    # Many operands are checked against each other at once, not job by job.
    mkdir many && for i in $(seq 1 1500); do printf '%s' "$i" >"many/f$i.txt"; done
    expect 0 "" pack -m many/f*.txt
    [ "$(find many -name '*.inf' | wc -l)" = 1500 ] || fail "-m of 1500 files: $(find many -name '*.inf' | wc -l) packed"
}

# -T: jobs at once give the files, the messages (in operand order), the exit status and the
# protections between jobs of one job at a time.
group_threads() {
    local t i
    make_data big.txt 2
    for t in 1 4; do
        mkdir "t$t" && cd "t$t" || return
        for i in 1 2 3 4 5 6 7 8 9; do head -c $((i * 150000)) ../big.txt >"f$i.txt"; done
        mkdir f5x.txt                                # a folder among the sources
        printf 'one' >longname1.txt                  # two sources, one default output
        printf 'two' >longname2.txt
        yal pack -m -v -T "$t" f1.txt f2.txt missing.txt f3.txt f4.txt f5.txt f5x.txt longname1.txt \
            longname2.txt f6.txt f7.txt f8.txt f9.txt >out.txt 2>err.txt
        echo $? >status.txt
        rm -rf f5x.txt
        cd .. || return
    done
    same t1/err.txt t4/err.txt "pack -m -T 4: messages"
    same t1/status.txt t4/status.txt "pack -m -T 4: exit status"
    [ "$(cat t4/status.txt)" = 1 ] || fail "pack -m -T 4 with failures: exit $(cat t4/status.txt)"
    for i in 1 2 3 4 5 6 7 8 9; do same t1/f$i.inf t4/f$i.inf "pack -m -T 4: f$i.inf"; done
    same t1/longname.inf t4/longname.inf "-T 4: longname.inf"
    grep -q "longname.inf: was written by this command already" t4/err.txt ||
        fail "-T 4: the second job to one output was not refused: $(cat t4/err.txt)"
    for t in 1 4; do
        (cd "t$t" && rm -f ./*.txt && yal unpack -m -T "$t" f*.inf >/dev/null 2>&1) ||
            fail "unpack -m -T $t"
        yal info -T "$t" t1/f*.inf t1/nothere.inf >"info$t.txt" 2>"info-err$t.txt"
        yal info --json -T "$t" t1/f*.inf >"json$t.txt" 2>/dev/null
        yal test -v -T "$t" t1/f*.inf big.txt >/dev/null 2>"test$t.txt"
    done
    for i in 1 2 3 4 5 6 7 8 9; do same t1/f$i.txt t4/f$i.txt "unpack -m -T 4: f$i.txt"; done
    same info1.txt info4.txt "info -T 4"
    same info-err1.txt info-err4.txt "info -T 4: messages"
    same json1.txt json4.txt "info --json -T 4"
    same test1.txt test4.txt "test -v -T 4"
    expect 0 "" pack -m -f -T 0 t1/f1.txt t1/f2.txt
}

# at_threads NAME SETUP COMMAND...: in folders NAME-1, NAME-2 and NAME-8 made by the function
# SETUP, runs yalpack COMMAND with -T 1, 2 and 8: the messages, the exit status and every file
# must be those of -T 1. Leaves the -T 1 folder's messages in NAME-1/err.txt.
at_threads() {
    local name=$1 setup=$2 t f
    shift 2
    for t in 1 2 8; do
        mkdir "$name-$t" && cd "$name-$t" || return
        "$setup"
        yal "$1" -T "$t" "${@:2}" >/dev/null 2>err.txt
        echo $? >status.txt
        tr -d '\r' <err.txt >messages.txt
        for f in $(find . -type f ! -name err.txt | sort); do
            printf '%s %s\n' "$f" "$(cksum <"$f")"
        done >../"$name-$t.list"
        cd .. || return
    done
    same "$name-1.list" "$name-2.list" "$name: -T 2 against -T 1 ($(cat "$name-2/messages.txt"))"
    same "$name-1.list" "$name-8.list" "$name: -T 8 against -T 1 ($(cat "$name-8/messages.txt"))"
}
# The files of the rows below: a large first file, so that the jobs end in another order than
# their operands come, beside small ones.
setup_report() { cp ../big.txt REPORT.TXT && printf 'small' >report.doc; }
setup_same_name() { cp ../same1.inf ../same2.inf .; }
setup_case_names() { cp ../upper.inf ../lower.inf .; }
setup_chain() { cp ../P1.INF ../c.inf .; }
setup_output_operand() { cp ../big.txt A.TXT && printf 'b' >B.TXT; }
setup_accents() { cp ../big.txt "$(printf '\303\211CRAN.TXT')" && printf 'e' >"$(printf '\303\251cran.doc')"; }

# -m at any -T: a job whose output or source an earlier job may make, replace or name waits for
# it, so that every -T gives what -T 1 gives.
group_threads_order() {
    local case_blind=false
    make_data big.txt 3
    printf 'small' >small.txt
    cp big.txt README.TXT && fixture_pack README.TXT upper.inf && rm README.TXT
    cp small.txt readme.txt && fixture_pack readme.txt lower.inf && rm readme.txt
    # On Windows, README.TXT and readme.txt are one file.
    $native || case_blind=true
    # P1.INF restores p2.inf, a large packed file itself, which a later operand names.
    fixture_pack big.txt p2.inf
    yal pack -c p2.inf >P1.INF 2>/dev/null || fail "making P1.INF"
    rm p2.inf
    fixture_pack small.txt c.inf
    # Stored names: the same one in two packed files.
    yal pack --name same.txt - same1.inf <big.txt 2>/dev/null || fail "making same1.inf"
    yal pack --name same.txt - same2.inf <small.txt 2>/dev/null || fail "making same2.inf"

    at_threads report setup_report pack -m REPORT.TXT ./report.doc
    [ "$(cat report-1/messages.txt)" = "yalpack: ./report.inf: was written by this command already; not overwritten" ] ||
        fail "two sources of one output: $(cat report-1/messages.txt)"
    cmp -s <(yal unpack -c report-1/report.inf) big.txt || fail "two sources of one output: report.inf is not the first"
    at_threads report_f setup_report pack -m -f REPORT.TXT ./report.doc
    at_threads same_name setup_same_name unpack -m same1.inf same2.inf
    cmp -s same_name-1/same.txt big.txt || fail "two packed files of one stored name: the first one's is not kept"
    at_threads case_names setup_case_names unpack -m upper.inf lower.inf
    if $case_blind; then
        grep -q "readme.txt: was written by this command already" case_names-1/messages.txt ||
            fail "two names of one file on a case-blind folder: $(cat case_names-1/messages.txt)"
    else
        [ "$(cat case_names-1/status.txt)" = 0 ] || fail "two names for two files: $(cat case_names-1/messages.txt)"
    fi
    at_threads accents setup_accents pack -m "$(printf '\303\211CRAN.TXT')" "$(printf '\303\251cran.doc')"
    at_threads chain setup_chain unpack -m P1.INF p2.inf c.inf
    [ "$(cat chain-1/status.txt)" = 0 ] || fail "a restored file that a later operand names: $(cat chain-1/messages.txt)"
    at_threads output_operand setup_output_operand pack -m A.TXT a.inf B.TXT
}

# A FIFO operand that no one writes yet waits as on one thread: the jobs before it are in place
# meanwhile.
group_threads_fifo() {
    $native || { skip "Linux FIFOs"; return; }
    local t job i
    make_data big.txt 3
    printf 'small' >small.txt
    mkfifo in.fifo
    for t in 1 8; do
        rm -f big.inf small.inf
        (exec "$yalpack" pack -m -T "$t" big.txt small.txt in.fifo) 2>err.txt &
        job=$!
        # Up to a minute: a sanitized build on a busy machine packs big.txt in ten seconds.
        for i in $(seq 1 600); do
            { [ -f big.inf ] && [ -f small.inf ]; } && break
            sleep 0.1
        done
        { [ -f big.inf ] && [ -f small.inf ]; } || fail "-T $t: the jobs before a waiting FIFO are not in place: $(ls)"
        kill -0 $job 2>/dev/null || fail "-T $t: the FIFO was not waited for"
        printf 'fifo' >in.fifo
        wait $job || fail "-T $t: $(err)"
        [ "$(yal unpack -c in.inf)" = fifo ] || fail "-T $t: the FIFO's job"
        rm -f in.inf
    done
}

# Jobs of separate commands on one name: each ends with one complete file from one of them and
# never removes a file that another job made; without -f exactly one of them writes it.
group_concurrent_writers() {
    local programs=("$yalpack") program round writers k status rounds=40
    $native || rounds=4
    [ -n "${YAL_NAMED_YALPACK:-}" ] && programs+=("$YAL_NAMED_YALPACK")
    make_data big.txt 1
    for k in 1 2 3 4 5 6 7 8; do head -c $((200000 + k * 1000)) big.txt >"src$k.txt"; done
    for program in "${programs[@]}"; do
        for writers in 2 8; do
            for round in $(seq 1 "$rounds"); do
                for k in $(seq 1 "$writers"); do
                    ("${emulator[@]}" "$program" pack -f "src$k.txt" out.inf 2>"err$k.txt"; echo $? >"status$k.txt") &
                done
                wait
                for k in $(seq 1 "$writers"); do
                    [ "$(cat "status$k.txt")" = 0 ] || fail "$writers writers with -f, round $round: writer $k: exit $(cat "status$k.txt") ($(cat "err$k.txt"))"
                done
                yal unpack -c out.inf >restored.txt 2>/dev/null || fail "$writers writers with -f, round $round: out.inf: $(ls)"
                status=1
                for k in $(seq 1 "$writers"); do cmp -s restored.txt "src$k.txt" && status=0; done
                [ $status = 0 ] || fail "$writers writers with -f, round $round: out.inf is no writer's whole file"
                no_leftovers
            done
            for round in $(seq 1 "$((rounds / 4))"); do
                rm -f out.inf
                for k in $(seq 1 "$writers"); do
                    ("${emulator[@]}" "$program" pack "src$k.txt" out.inf 2>"err$k.txt"; echo $? >"status$k.txt") &
                done
                wait
                status=0
                for k in $(seq 1 "$writers"); do
                    if [ "$(cat "status$k.txt")" = 0 ]; then
                        status=$((status + 1))
                    else
                        grep -Eq "^yalpack: out.inf: (already exists|appeared while packing); not overwritten" "err$k.txt" ||
                            fail "$writers writers without -f: writer $k said: $(cat "err$k.txt")"
                    fi
                done
                [ $status = 1 ] || fail "$writers writers without -f, round $round: $status of them wrote out.inf"
                no_leftovers
            done
        done
    done
    # A restored file that appears meanwhile says so as restoring.
    fixture_pack big.txt big.inf
    rm -f big.out
    for k in 1 2; do
        (yal unpack big.inf big.out 2>"err$k.txt"; echo $? >"status$k.txt") &
    done
    wait
    for k in 1 2; do
        [ "$(cat "status$k.txt")" = 0 ] || grep -Eq "^yalpack: big.out: (already exists|appeared while restoring); not overwritten" "err$k.txt" ||
            fail "two restores of one name: $(cat "err$k.txt")"
    done
}

# under_limit LIMIT ARGS...: runs yalpack ARGS with the user's processes and threads held to
# LIMIT (ulimit -u, counted over all of the user's on the machine); the process itself exists
# already, so only the threads it starts are refused. Its output in out.txt and err.txt.
# A sanitized build's leak check at exit starts a process of its own, which the limit refuses.
# The timeout only guards against a hang: a sanitized build on a loaded machine takes minutes.
limited_env=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
under_limit() {
    local limit=$1
    shift
    timeout 240 "${limited_env[@]}" bash -c 'ulimit -u "$1" && shift && exec "$@"' under_limit "$limit" "$yalpack" "$@" \
        >out.txt 2>err.txt
}
# ok_under_limit LIMIT ARGS...: as under_limit, and it must end well and say nothing.
ok_under_limit() {
    under_limit "$@"
    local status=$?
    if [ $status != 0 ] || [ -s err.txt ]; then
        fail "yalpack ${*:2} under ulimit -u $1: exit $status, stderr '$(head -c 300 err.txt)'"
    fi
}

# Threads that the system does not start (a limit on the user's processes, a container's pids
# limit) mean fewer threads: the work goes on with those that started, or on the calling thread
# alone, to the same bytes, and signals still end a job.
group_thread_limit() {
    $native || { skip "a Linux limit on a user's processes"; return; }
    # Root is not held to the limit, so nothing would be refused.
    if bash -c 'ulimit -u 1 && exec timeout 5 true' 2>/dev/null; then
        skip "a limit on processes, which this user is not held to"
        return
    fi
    local tasks limit i job status
    make_data big.txt 6
    mkdir ref && for i in 1 2 3 4; do head -c $((i * 400000)) big.txt >"ref/f$i.txt"; done
    yal pack -T 1 big.txt big-ref.inf >/dev/null 2>&1 || fail "pack -T 1 big.txt"
    (cd ref && yal pack -m -T 1 f1.txt f2.txt f3.txt f4.txt >/dev/null 2>&1) || fail "pack -m -T 1"
    # No thread at all, then a few but fewer than asked (how many depends on what else the
    # user runs meanwhile; the bytes must not).
    tasks=$(ps -L -u "$(id -u)" --no-headers | wc -l)
    for limit in 1 $((tasks + 2)); do
        mkdir "lim$limit" && cd "lim$limit" || return
        cp ../big.txt ../ref/f*.txt .
        ok_under_limit "$limit" pack -T 8 big.txt t8.inf
        same ../big-ref.inf t8.inf "pack -T 8 under ulimit -u $limit"
        ok_under_limit "$limit" pack big.txt # a thread for each core
        same ../big-ref.inf big.inf "pack under ulimit -u $limit"
        ok_under_limit "$limit" pack -m -T 1000 f1.txt f2.txt f3.txt f4.txt
        for i in 1 2 3 4; do same "../ref/f$i.inf" "f$i.inf" "pack -m -T 1000 under ulimit -u $limit"; done
        yal info -T 1 ../ref/f1.inf ../ref/f2.inf ../ref/f3.inf ../ref/f4.inf >info-ref.txt
        ok_under_limit "$limit" info -T 8 ../ref/f1.inf ../ref/f2.inf ../ref/f3.inf ../ref/f4.inf
        same info-ref.txt out.txt "info -T 8 under ulimit -u $limit"
        mkdir u && cp f*.inf u/ && cd u || return
        ok_under_limit "$limit" unpack -m -T 8 f1.inf f2.inf f3.inf f4.inf
        for i in 1 2 3 4; do same "../../ref/f$i.txt" "f$i.txt" "unpack -m -T 8 under ulimit -u $limit"; done
        cd ../.. || return
    done
    # A thread refused leaves the signals as they were: SIGTERM still ends a job that waits in
    # the middle of its source, whether the encoder's threads or the jobs' were refused.
    cp ref/f1.txt other.txt
    mkfifo in.fifo
    for args in "pack -f -T 8 in.fifo ended.inf" "pack -m -f -T 4 in.fifo other.txt"; do
        # shellcheck disable=SC2086  # the words of args are the arguments
        (exec "${limited_env[@]}" bash -c 'ulimit -u 1 && exec "$@"' under_limit "$yalpack" $args) 2>err.txt &
        job=$!
        exec 3>in.fifo
        head -c 100000 big.txt >&3 # more than the encoder reads before it starts its threads
        sleep 0.5
        kill -TERM $job
        sleep 0.2
        exec 3>&-
        wait $job
        status=$?
        [ $status = 143 ] || fail "SIGTERM to $args under ulimit -u 1: exit $status ($(head -c 300 err.txt))"
        [ -e ended.inf ] || [ -e in.inf ] && fail "$args ended by a signal left its output"
        no_leftovers
    done
}

# most_threads PID: the most threads the process had while it ran, looked at every few ms.
most_threads() {
    local most=0 now
    while now=$(awk '/^Threads:/ { print $2 }' "/proc/$1/status" 2>/dev/null) && [ -n "$now" ]; do
        [ "$now" -gt "$most" ] && most=$now
        sleep 0.005
    done
    echo "$most"
}

# The default thread count keeps to a CPU quota (a container of 2 CPUs), also one set on a
# cgroup above the process's own. It needs a cgroup of its own, which only root can make.
group_cpu_quota() {
    $native || { skip "Linux cgroups"; return; }
    local dir="" quota job most unified=false
    if [ -w /sys/fs/cgroup/cpu ] && [ -f /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
        dir=/sys/fs/cgroup/cpu/yalpack-test-$$
    elif [ -w /sys/fs/cgroup ] && grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null; then
        dir=/sys/fs/cgroup/yalpack-test-$$
        unified=true
    fi
    if [ -z "$dir" ] || ! mkdir "$dir" 2>/dev/null; then
        skip "a cgroup of its own, which this user can't make"
        return
    fi
    if $unified; then echo "200000 100000" >"$dir/cpu.max"; else echo 200000 >"$dir/cpu.cfs_quota_us"; fi
    mkdir "$dir/inner"
    make_data big.txt 12
    for quota in "$dir" "$dir/inner"; do
        (echo "$BASHPID" >"$quota/cgroup.procs" && exec "$yalpack" pack -f big.txt big.inf) 2>err.txt &
        job=$!
        most=$(most_threads $job)
        wait $job || fail "pack in a cgroup of 2 CPUs: $(err)"
        [ "$most" -le 2 ] || fail "the default started $most threads under a quota of 2 CPUs ($quota)"
    done
    # Without the quota the default uses more (so the check above can fail).
    (exec "$yalpack" pack -f -T 8 big.txt big.inf) &
    job=$!
    most=$(most_threads $job)
    wait $job
    [ "$most" -gt 2 ] || fail "-T 8 outside the quota ran on $most threads: the check can't see a quota ignored"
    rmdir "$dir/inner" "$dir"
}

# Without -T, one file's encoder gets no more threads than it uses to advantage (10), however
# many cores are free; -T asks for more and gets them. Needs more than 10 usable cores.
group_default_threads() {
    $native || { skip "the threads of a Linux process"; return; }
    local cores job most
    cores=$(nproc)
    [ "$cores" -gt 11 ] || { skip "more than 11 usable cores ($cores here)"; return; }
    make_data big.txt 12
    "$yalpack" pack -f big.txt big.inf 2>err.txt &
    job=$!
    most=$(most_threads $job)
    wait $job || fail "pack with the default threads: $(err)"
    [ "$most" -le 10 ] || fail "the default ran one file on $most threads"
    # So that the check above can fail: asked for all cores, it has more.
    "$yalpack" pack -f -T "$cores" big.txt big.inf 2>err.txt &
    job=$!
    most=$(most_threads $job)
    wait $job || fail "pack -T $cores: $(err)"
    [ "$most" -gt 10 ] || fail "-T $cores ran on $most threads: the check can't see the default's limit dropped"
}

# --- Existing output ---------------------------------------------------------------------------
group_existing_output() {
    make_ab
    mkdir multi
    fixture_pack a.txt multi/a.inf
    printf 'precious' >keep.inf
    cp keep.inf keep.orig
    expect 1 "yalpack: keep.inf: already exists; not overwritten (use -f to replace it)" pack a.txt keep.inf
    same keep.orig keep.inf "an existing output without -f"
    expect 1 "yalpack: keep.inf: already exists; not overwritten (use -f to replace it)" unpack multi/a.inf keep.inf
    same keep.orig keep.inf "an existing output of unpack without -f"
    expect 0 "" pack -f a.txt keep.inf
    expect 0 "" unpack keep.inf keep.txt
    same a.txt keep.txt "-f replaces"
    no_leftovers
}

# --- Messages: -q, -v, --help, --version -------------------------------------------------------
group_messages() {
    local status long
    make_ab
    expect 0 "yalpack: a.txt -> v.inf: 5 -> 27 bytes (packed: 540.0% of restored)" pack -v a.txt v.inf
    expect 0 "" pack -q -v a.txt q.inf
    yal --help >help.txt 2>&1; status=$?
    { [ $status = 0 ] && grep -q "^usage: yalpack pack" help.txt && grep -q -- "--json" help.txt; } ||
        fail "--help: exit $status: $(head -3 help.txt)"
    yal -h >help2.txt 2>&1 && same help.txt help2.txt "-h"
    [ "$(yal --version | tr -d '\r')" = "yalpack 1.0.0" ] || fail "--version: $(yal --version)"
    # A missing source is named, whatever stands at the destination; a system's reason follows
    # the DOS text where it says more.
    expect 1 "yalpack: nodir/x.txt: Path not found" pack nodir/x.txt
    expect 1 "yalpack: missing.txt: File not found" pack missing.txt v.inf
    expect 1 "yalpack: missing.txt: File not found" pack -f missing.txt v.inf
    if $native; then
        python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'
        expect 1 "yalpack: sock: is a socket, which yalpack does not write to" pack -f a.txt sock
        long=$(printf 'x%.0s' $(seq 1 300))
        expect 1 "yalpack: $long: Path not found (file name too long)" pack a.txt "$long"
    fi
}

# Usage errors exit with 2 and say how to call it.
group_usage() {
    local usage status
    make_ab
    yal pack a.txt "" >out.txt 2>err.txt; [ $? = 2 ] || fail "an empty DST: not a usage error"
    for usage in "" "frobnicate a b" "pack" "pack a b c" "pack -x a" "pack --frob a" "pack -m -c a.txt" \
        "pack -c a.txt b.inf" "info" "test -" "unpack --name x a.inf" "pack --name x a.txt" \
        "pack -m -T x a.txt" "pack -m --threads=-1 a.txt" "info -T" "test --threads 12345 a.inf" \
        "pack -m --name EVIL.EXE a.txt b.txt" "pack -m --name=x a.txt"; do
        # shellcheck disable=SC2086
        yal $usage >out.txt 2>err.txt
        status=$?
        [ $status = 2 ] || fail "yalpack $usage: exit $status, expected 2"
        grep -q "^usage:" err.txt || fail "yalpack $usage: no usage text"
    done
}

# --- Failures ----------------------------------------------------------------------------------
group_failures() {
    make_hello
    cp Hello.TXT hello.orig
    mkdir adir
    expect 1 "yalpack: missing.txt: File not found" pack missing.txt out.inf
    expect 1 "yalpack: Hello.TXT: Invalid format" unpack Hello.TXT out.bin
    [ -e out.bin ] && fail "a failed unpack left its output"
    expect 1 "yalpack: Hello.TXT: Source and destination cannot be the same" pack Hello.TXT ./Hello.TXT
    expect 1 "yalpack: adir: File or directory access denied" pack Hello.TXT adir
    expect 1 "yalpack: adir: File or directory access denied" pack adir x.inf
    expect 1 "yalpack: nodir/x.inf: Path not found" pack Hello.TXT nodir/x.inf
    expect 1 "yalpack: (standard input): Invalid format" unpack - out.bin <Hello.TXT
    [ -e out.bin ] && fail "a failed unpack from standard input left its output"
    no_leftovers
    same hello.orig Hello.TXT "the source is never changed"
}

# A device as the output is written in place and never replaced by a file; so is a link.
group_devices() {
    make_hello_inf
    make_ab
    if $native; then
        fixture_pack a.txt v.inf
        ln -s /proc/self/fd/1 mystdout
        yal pack -f a.txt mystdout >through.inf 2>err.txt || fail "through a link to stdout: $(cat err.txt)"
        [ -L mystdout ] || fail "the link to standard output was replaced by a file"
        cmp -s through.inf v.inf || fail "the data did not go through the link"
        expect 0 "" pack a.txt /dev/null
        expect 0 "" pack -f a.txt /dev/null
        [ -c /dev/null ] || fail "/dev/null is no longer a device"
        expect 1 "yalpack: /dev/full: File or directory access denied (no space left on device)" pack a.txt /dev/full
        [ -c /dev/full ] || fail "/dev/full is no longer a device"
    else
        expect 0 "" pack a.txt NUL
        expect 0 "" unpack hello.inf nul.txt
        [ -e NUL ] || [ -e nul.txt ] && fail "a device name became a file: $(ls)"
    fi
}

# The source is never its own output, whichever handle names it (both builds: Wine hands a
# Windows program a shell's redirections as handles of their own kind); natively also not under
# another name: standard input and a link to it, /proc/self/fd/0, standard output opened onto it.
group_own_source() {
    make_hello_inf
    cp Hello.TXT own.txt
    expect 1 "yalpack: (standard input): Source and destination cannot be the same" pack -f - own.txt <own.txt
    yal pack -c own.txt >>own.txt 2>err.txt && fail "pack -c appending to its own source succeeded"
    same Hello.TXT own.txt "a source that was also the output"

    $native || return 0
    cp Hello.TXT self.txt
    cp hello.inf self.inf
    ln -s self.txt self.link
    ln -s self.inf selfinf.link
    local same_file="Source and destination cannot be the same"
    expect 1 "yalpack: (standard input): $same_file" pack -f - /proc/self/fd/0 <self.txt
    expect 1 "yalpack: (standard input): $same_file" pack -f - self.link <self.txt
    expect 1 "yalpack: (standard input): $same_file" unpack -f - selfinf.link <self.inf
    [ "$(status_of bash -c 'exec "$0" pack -c self.txt 1<>self.txt' "$yalpack")" = 1 ] ||
        fail "pack -c onto its own source: $(err)"
    [ "$(err)" = "yalpack: self.txt: $same_file" ] || fail "pack -c onto its own source: $(err)"
    [ "$(status_of timeout 10 bash -c 'exec "$0" pack -c self.txt >>self.txt' "$yalpack")" = 1 ] ||
        fail "pack -c appending to its own source: $(err)"
    same Hello.TXT self.txt "a source that was also the output"
    same hello.inf self.inf "a packed file that was also the output"
}

# What a command writes to standard output must arrive there.
group_stdout_errors() {
    make_hello_inf
    make_data big.txt 1
    yal info hello.inf >/dev/full 2>err.txt && fail "info to a full disk succeeded"
    [ "$(tr -d '\r' <err.txt)" = "yalpack: (standard output): Write error" ] || fail "info to a full disk: $(cat err.txt)"

    $native || return 0
    # The file that failed is named, with the system's words; a closed pipe is a write error.
    [ "$(status_of bash -c 'trap "" PIPE; "$0" pack -c "$1" | true; exit "${PIPESTATUS[0]}"' "$yalpack" big.txt)" = 1 ] ||
        fail "pack -c into a closed pipe: exit 0"
    [ "$(err)" = "yalpack: (standard output): Write error (broken pipe)" ] || fail "pack -c into a closed pipe: $(err)"
    [ "$(status_of bash -c 'exec "$0" pack - unread.inf 0>>"$1"' "$yalpack" big.txt)" = 1 ] ||
        fail "a source that can't be read: exit 0"
    [ "$(err)" = "yalpack: (standard input): File or directory access denied" ] ||
        fail "a source that can't be read is named: $(err)"
    [ "$(status_of bash -c 'exec "$0" unpack - unread.txt 0>>"$1"' "$yalpack" hello.inf)" = 1 ] ||
        fail "a packed source that can't be read: exit 0"
    [ "$(err)" = "yalpack: (standard input): File or directory access denied" ] ||
        fail "a packed source that can't be read is named: $(err)"
    [ "$(status_of bash -c 'exec "$0" info --json hello.inf >/dev/full' "$yalpack")" = 1 ] ||
        fail "info --json to a full disk: exit 0"
    [ "$(err)" = "yalpack: (standard output): Write error" ] || fail "info to a full disk: $(err)"
    [ "$(status_of bash -c 'exec "$0" --help >/dev/full' "$yalpack")" = 1 ] || fail "--help to a full disk"
    [ "$(status_of bash -c 'exec "$0" info hello.inf >&-' "$yalpack")" = 1 ] ||
        fail "info to a closed standard output"
}

# --- The files around a job: links, FIFOs, signals, permissions (native only) --------------------
# A link as the output: a failed job leaves the link and its target as they were; a job that
# succeeds replaces the target and keeps the link.
group_links() {
    $native || { skip "Linux links"; return; }
    make_hello_inf
    make_data big.txt 12
    printf 'precious' >target.txt
    ln -s target.txt link.out
    printf 'junk' >bad.inf
    expect 1 "yalpack: bad.inf: Invalid format" unpack -f bad.inf link.out
    expect 1 "yalpack: (standard input): Invalid format" unpack -f - link.out <bad.inf
    # A file size limit stands in for a full disk.
    [ "$(status_of bash -c 'ulimit -f 64; trap "" XFSZ; exec "$0" pack -f "$1" link.out' "$yalpack" big.txt)" = 1 ] ||
        fail "packing onto a full disk through a link: $(err)"
    { [ -L link.out ] && [ "$(cat target.txt)" = precious ]; } ||
        fail "a failed job through a link lost it or its target: $(ls -l link.out) $(cat target.txt)"
    expect 0 "" unpack -f hello.inf link.out
    { [ -L link.out ] && cmp -s Hello.TXT target.txt; } || fail "a job through a link did not reach its target"
    no_leftovers
}

# A link planted in a shared folder (sticky, writable by all) that leads nowhere is an existing
# output: without -f it is refused and nothing is made where it leads; with -f its target is
# made, as through any link. When the tests run as root the link is another user's.
group_planted_links() {
    $native || { skip "Linux links"; return; }
    local dst
    make_hello_inf
    mkdir elsewhere shared
    chmod 1777 shared
    cp hello.inf shared/report.inf
    cp Hello.TXT shared/A.TXT
    ln -s "$PWD/elsewhere/planted.txt" shared/Hello.TXT
    ln -s "$PWD/elsewhere/planted.inf" shared/a.inf
    [ "$(id -u)" = 0 ] && chown -h nobody shared/Hello.TXT shared/a.inf
    cd shared || return
    expect 1 "yalpack: ./Hello.TXT: already exists; not overwritten (use -f to replace it)" unpack report.inf
    expect 1 "yalpack: a.inf: already exists; not overwritten (use -f to replace it)" pack A.TXT
    expect 1 "yalpack: a.inf: already exists; not overwritten (use -f to replace it)" pack -m A.TXT
    for dst in Hello.TXT a.inf; do
        expect 1 "yalpack: $dst: already exists; not overwritten (use -f to replace it)" unpack report.inf "$dst"
    done
    [ -z "$(ls ../elsewhere)" ] || fail "a planted link was written through without -f: $(ls ../elsewhere)"
    { [ -L Hello.TXT ] && [ -L a.inf ]; } || fail "a planted link is gone: $(ls -l)"
    expect 0 "" unpack -f report.inf
    expect 0 "" pack -f A.TXT
    cd .. || return
    { [ -L shared/Hello.TXT ] && cmp -s Hello.TXT elsewhere/planted.txt; } ||
        fail "with -f, the link's target: $(ls -l shared elsewhere)"
    [ -f elsewhere/planted.inf ] || fail "with -f, pack through the link: $(ls -l shared elsewhere)"
    (cd shared && no_leftovers)
}

# A FIFO as the output waits for its reader, as any writer does, and the reader gets it all.
group_fifo_output() {
    $native || { skip "Linux FIFOs"; return; }
    local source writer
    make_ab
    make_data big.txt 12
    mkfifo out.fifo
    for source in a.txt big.txt; do
        (exec "$yalpack" pack "$source" out.fifo) 2>err.txt &
        writer=$!
        sleep 0.3
        kill -0 $writer 2>/dev/null || fail "pack of $source into a FIFO without a reader did not wait"
        cat out.fifo >fifo.inf
        wait $writer || fail "pack of $source into a FIFO: $(err)"
        yal pack -c "$source" >expected.inf
        same expected.inf fifo.inf "pack of $source into a FIFO"
    done
}

# Signals that the caller ignores stay ignored (nohup, a background job of a script); any other
# ends the job with its usual status and leaves nothing behind. The source is a FIFO, so the job
# waits in the middle for as long as the test wants.
group_signals() {
    $native || { skip "Linux signals"; return; }
    local job status
    mkfifo in.fifo
    (trap '' INT HUP && exec "$yalpack" pack -f in.fifo ignoring.inf) 2>err.txt &
    job=$!
    exec 3>in.fifo
    feed 'first part, '
    sleep 0.2
    kill -INT $job
    kill -HUP $job
    sleep 0.2
    feed 'second part'
    exec 3>&-
    wait $job || fail "ignored SIGINT and SIGHUP ended the job: $(err)"
    expect 0 "" unpack -f ignoring.inf ignoring.txt
    [ "$(cat ignoring.txt)" = "first part, second part" ] || fail "the job that ignored signals: $(cat ignoring.txt)"
    (exec "$yalpack" pack -f in.fifo ended.inf) 2>err.txt &
    job=$!
    exec 3>in.fifo
    feed 'some'
    sleep 0.2
    # While it runs its new file has no name at all, where the system has unnamed files.
    [ -z "$(unfinished .)" ] || fail "a job's unfinished file has a name: $(unfinished .)"
    kill -TERM $job
    wait $job
    status=$?
    exec 3>&-
    [ $status = 143 ] || fail "SIGTERM: exit $status"
    [ -e ended.inf ] && fail "a job ended by a signal left its output"
    no_leftovers
}

# has_new_file PID OUTPUT: the job is writing its new file for OUTPUT (in the current folder):
# one named after OUTPUT has bytes or, where new files have no name (Linux), the job has a file
# of the folder open that has none.
has_new_file() {
    [ -n "$(find . -maxdepth 1 -name "$2.yalpack-*" -size +0)" ] ||
        { $native && [ -n "$(find "/proc/$1/fd" -lname "$PWD/*(deleted)" 2>/dev/null)" ]; }
}
# kill_when_writing PID OUTPUT: kills the job (SIGKILL) as soon as it writes its new file, waiting
# for that at most 30 s; true when the kill ended it, not the job's own end.
kill_when_writing() {
    local i status
    for i in $(seq 1 1500); do
        has_new_file "$1" "$2" && break
        kill -0 "$1" 2>/dev/null || break
        sleep 0.02
    done
    kill -KILL "$1" 2>/dev/null
    { wait "$1"; } 2>/dev/null # without the shell's "Killed"
    status=$?
    [ "$status" = 137 ]
}
# Wine's server closes the files of a program that was killed a moment after its process ends:
# waits at most 5 s for the folder to have no unfinished file.
settled() {
    local i
    for i in $(seq 1 100); do
        [ -z "$(unfinished .)" ] && return
        sleep 0.05
    done
}

# A job killed in the middle, with no chance to run anything of its own (SIGKILL here; on Windows
# TerminateProcess, as a closed console window, a task ended in Task Manager or a cancelled CI job
# end it), leaves no file of its own and takes no file's place. Packing a large file with threads
# lasts long enough to be caught in the middle; unpacking is too fast, so it reads from a FIFO
# that stays open and waits there, however fast the machine.
group_killed_jobs() {
    local output before args job
    make_data big.txt 48
    fixture_pack big.txt big.inf
    mkfifo in.fifo
    # Each line: the output, what it holds before (- for no file), the command.
    while IFS='|' read -r output before args; do
        rm -f "$output"
        [ "$before" = - ] || printf '%s' "$before" >"$output"
        # shellcheck disable=SC2086  # the command's words
        (exec "${emulator[@]}" "$yalpack" $args <in.fifo >/dev/null 2>err.txt) &
        job=$!
        exec 3>in.fifo
        case " $args " in *" - "*) (trap '' PIPE && cat big.inf >&3) 2>/dev/null ;; esac
        kill_when_writing $job "$output" || fail "yalpack $args ended before it was killed: $(err)"
        exec 3>&-
        if [ "$before" = - ]; then
            [ -e "$output" ] && fail "yalpack $args, killed, left its output"
        else
            [ "$(cat "$output")" = "$before" ] || fail "yalpack $args, killed, replaced $output"
        fi
        settled
        [ -z "$(unfinished .)" ] || fail "yalpack $args, killed, left $(unfinished .)"
        rm -f ./*.yalpack-*  # each case starts clean, also after a failed one
    done <<'EOF'
new.inf|-|pack -T 8 big.txt new.inf
kept.inf|precious|pack -f -T 8 big.txt kept.inf
kept.txt|precious|unpack -f -T 8 - kept.txt
EOF
}

# A new file that has a name of its own while it is written (on file systems without unnamed
# files; the test build YAL_NAMED_YALPACK always makes one): a name put in its place is never
# written through nor taken for the output, and a signal at any moment leaves nothing behind.
group_named_new_files() {
    $native || { skip "Linux file systems"; return; }
    [ -n "${YAL_NAMED_YALPACK:-}" ] || { skip "no YAL_NAMED_YALPACK given"; return; }
    local job temporary i
    make_data big.txt 12
    mkfifo in.fifo
    mkdir shared
    printf 'not yours' >victim.txt
    chmod 600 victim.txt
    "$YAL_NAMED_YALPACK" pack -f in.fifo shared/out.inf 2>err.txt &
    job=$!
    exec 3>in.fifo
    feed 'data'
    sleep 0.2
    temporary=$(unfinished shared)
    [ -n "$temporary" ] || fail "no named file while the job runs: $(ls -A shared)"
    rm -f "$temporary"
    ln -s ../victim.txt "$temporary"
    exec 3>&-
    wait $job && fail "a job whose file was replaced by a link succeeded"
    { [ "$(cat victim.txt)" = "not yours" ] && [ "$(stat -c %a victim.txt)" = 600 ]; } ||
        fail "the job wrote through a link put in place of its file"
    [ -e shared/out.inf ] || [ -L shared/out.inf ] && fail "a link put in place of the job's file became its output"
    rm -f "$temporary"
    for i in $(seq 1 100); do
        "$YAL_NAMED_YALPACK" pack -f big.txt "signalled$i.inf" 2>/dev/null &
        job=$!
        [ $((i % 3)) = 0 ] || sleep "0.00$((i % 7))"
        kill -TERM $job 2>/dev/null
        wait $job 2>/dev/null
    done
    no_leftovers
    rm -f signalled*.inf
}

# A private file stays private; a read-only file packs, and restores with its permissions,
# whoever runs the tool; a set-user-ID bit is not the tool's to hand on.
group_permissions() {
    $native || { skip "Linux permissions"; return; }
    make_ab
    printf 'secret' >private.txt
    chmod 600 private.txt
    expect 0 "" pack private.txt private.inf
    [ "$(stat -c %a private.inf)" = 600 ] || fail "the packed copy of a 600 file is $(stat -c %a private.inf)"

    printf 'read only' >ro.txt
    chmod 444 ro.txt
    expect 0 "" pack ro.txt
    [ "$(stat -c %a ro.inf)" = 444 ] || fail "the packed copy of a 444 file is $(stat -c %a ro.inf)"
    expect 0 "" unpack ro.inf ro.back
    { [ "$(stat -c %a ro.back)" = 444 ] && [ "$(cat ro.back)" = "read only" ]; } ||
        fail "restoring a 444 packed file: $(stat -c %a ro.back)"
    if [ "$(id -u)" = 0 ]; then
        chmod 4755 a.txt
        expect 0 "" pack -f a.txt setuid.inf
        [ "$(stat -c %a setuid.inf)" = 755 ] || fail "a packed copy became set-user-ID: $(stat -c %a setuid.inf)"
        chmod 644 a.txt
    fi
    no_leftovers
}

# --- Names stored in a packed file -------------------------------------------------------------
group_stored_names() {
    local names name i status
    make_hello_inf
    # A stored name "-" is a file of that name, not standard output.
    printf 'dash' >dash.txt
    expect 0 "" pack --name - - dash.inf <dash.txt
    mkdir dashdir && mv dash.inf dashdir/
    (cd dashdir && yal unpack dash.inf >out.txt 2>err.txt) || fail "stored name '-': $(cat dashdir/err.txt)"
    [ "$(cat dashdir/- 2>/dev/null)" = dash ] || fail "stored name '-' did not make a file '-': $(ls dashdir)"
    [ -s dashdir/out.txt ] && fail "stored name '-' went to standard output"

    # Hostile name fields.
    mkdir -p hostile/inside
    # 0x95 0x5C is one character in Shift-JIS, but "\x95\\" in 1252, the code page read.
    names=('../evil.txt' '..\\evil.txt' '/tmp/evil.txt' 'C:evil.txt' 'a\001b.txt' 'x\033]0;t\007' '..' '.' ''
        '\225\134evil.txt')
    # COM and LPT with the superscript digits of 1252 name the same devices.
    $native || names+=('CON' 'nul.txt' 'COM1.txt' 'COM\271.txt' 'lpt\262' 'LPT\263.TXT')
    i=0
    for name in "${names[@]}"; do
        i=$((i + 1))
        packed_with_name "hostile/inside/h$i.inf" "$name"
        yal unpack "hostile/inside/h$i.inf" >out.txt 2>err.txt
        status=$?
        [ $status = 1 ] || fail "hostile name '$name': exit $status"
        grep -q "is not a plain file name; give DST" err.txt || fail "hostile name '$name': $(cat err.txt)"
        grep -q "$(printf '\033')" err.txt && fail "hostile name '$name': control characters reach the terminal"
    done
    [ "$(find hostile -type f | wc -l)" = "${#names[@]}" ] || fail "a hostile name wrote a file: $(find hostile)"
    [ -e evil.txt ] || [ -e hostile/evil.txt ] || [ -e /tmp/evil.txt ] && fail "a hostile name escaped its folder"
    expect 0 "" unpack hostile/inside/h1.inf hostile/given.txt
    same Hello.TXT hostile/given.txt "a hostile name with DST given"
}

# Stored names are Windows text: 1252 unless --codepage says otherwise, converted to the local
# encoding (UTF-8) when they name a file or are shown, and from it when a name is stored, cut
# by whole characters.
group_code_pages() {
    local status
    make_hello_inf
    field() { head -c 21 "$1" | tail -c 13 | od -An -tx1 | tr -d ' \n'; }
    printf 'one' >'MÜLLER.TXT'
    printf 'two' >'Zürichsee.txt'
    printf 'three' >'日本.txt'
    expect 0 "" pack 'MÜLLER.TXT' m.inf
    [ "$(field m.inf)" = 4ddc4c4c45522e545854000000 ] || fail "MÜLLER.TXT stored as $(field m.inf)"
    expect 0 "" pack 'Zürichsee.txt' z.inf
    [ "$(field z.inf)" = 5afc7269636873652e74787400 ] || fail "Zürichsee.txt stored as $(field z.inf)"
    expect 0 "" pack --codepage 65001 'Zürichsee.txt' z8.inf
    [ "$(field z8.inf)" = 5ac3bc72696368732e74787400 ] || fail "in UTF-8, Zürichsee.txt stored as $(field z8.inf)"
    expect 0 "" pack '日本.txt' j.inf
    [ "$(field j.inf)" = 5f5f2e74787400000000000000 ] || fail "日本.txt in 1252 stored as $(field j.inf)"
    expect 0 "" pack --codepage 932 '日本.txt' j932.inf
    [ "$(field j932.inf)" = 93fa967b2e7478740000000000 ] || fail "日本.txt in 932 stored as $(field j932.inf)"
    mkdir out && mv m.inf z.inf j932.inf out/
    expect 0 "" unpack -m out/m.inf out/z.inf
    expect 0 "" unpack --codepage 932 out/j932.inf
    same 'MÜLLER.TXT' 'out/MÜLLER.TXT' "MÜLLER.TXT restored under its name"
    same 'Zürichsee.txt' 'out/Zürichse.txt' "Zürichsee.txt restored under its stored name"
    same '日本.txt' 'out/日本.txt' "日本.txt restored from 932"
    # An archive made on a DOS system: 0x9A is Ü in 437 and 850.
    packed_with_name dos.inf 'M\232LLER.TXT'
    yal info --codepage 437 dos.inf >info.txt 2>err.txt || fail "info --codepage 437: $(cat err.txt)"
    tr -d '\r' <info.txt | grep -q '^MÜLLER.TXT ' || fail "info --codepage 437: $(cat info.txt)"
    yal info --json --codepage 850 dos.inf | tr -d '\r' | grep -q '"name": "MÜLLER.TXT"' ||
        fail "info --json --codepage 850: $(yal info --json --codepage 850 dos.inf)"
    yal info --json dos.inf | tr -d '\r' | grep -q '"name": "MšLLER.TXT"' ||
        fail "0x9A read in 1252: $(yal info --json dos.inf)"
    packed_with_name undefined.inf 'A\201B.TXT'
    yal info --json undefined.inf | tr -d '\r' | grep -q '"name": "A_B.TXT"' ||
        fail "a byte 1252 does not define is not shown as _: $(yal info --json undefined.inf)"
    yal info --codepage 12345 hello.inf >out.txt 2>err.txt
    status=$?
    { [ $status = 2 ] && grep -q "unknown code page 12345" err.txt; } ||
        fail "unknown code page: exit $status: $(cat err.txt)"
}

# yalpack.exe as Windows users call it: names outside any ANSI code page and paths of 260
# characters and more (its manifest asks for UTF-8 and long paths), wildcards that the shell
# leaves to the program, from cmd too, and a console that shows characters, not bytes.
group_windows_text() {
    local deep i status
    $native && { skip "Windows command lines"; return; }
    printf 'grüezi' >'Zürich 日本.txt'
    expect 0 "" pack 'Zürich 日本.txt' 'Zürich 日本.inf'
    expect 0 "" unpack 'Zürich 日本.inf' 'zurück 日本.txt'
    same 'Zürich 日本.txt' 'zurück 日本.txt' "a name outside the ANSI code pages"
    yal info 'Zürich 日本.inf' >info.txt 2>err.txt || fail "info of 'Zürich 日本.inf': $(cat err.txt)"
    tr -d '\r' <info.txt | grep -q '^Zürich _.txt .* Zürich 日本.inf$' || fail "info: $(cat info.txt)"
    deep=.
    for i in 1 2 3 4 5; do deep="$deep/$(printf 'd%.0s' $(seq 1 60))"; done
    mkdir -p "$deep"
    cp 'Zürich 日本.txt' "$deep/deep.txt"
    expect 0 "" pack "$deep/deep.txt"
    expect 0 "" unpack -f "$deep/deep.inf" "$deep/back.txt"
    same "$deep/deep.txt" "$deep/back.txt" "a path of ${#deep} characters"
    expect 0 "" test "$deep/deep.inf"

    # Wildcards, in name order whatever the case; a pattern that matches nothing is said, and
    # the other operands are still done.
    mkdir wild wild/sub
    printf 'a' >wild/b.TXT
    printf 'b' >wild/A.txt
    printf 'c' >'wild/c d.txt'
    printf 'd' >wild/sub/e.txt
    printf 'e' >wild/other.dat
    expect 0 'yalpack: wild\A.txt -> wild\a.inf: 1 -> 23 bytes (packed: 2300.0% of restored)
yalpack: wild\b.TXT -> wild\b.inf: 1 -> 23 bytes (packed: 2300.0% of restored)
yalpack: wild\c d.txt -> wild\c d.inf: 1 -> 23 bytes (packed: 2300.0% of restored)' pack -m -v 'wild\*.txt'
    expect 1 'yalpack: wild\*.none: no file matches
yalpack: wild\sub\??.txt: no file matches' pack -m -f 'wild\*.none' 'wild\sub\e.txt' 'wild\sub\??.txt'
    [ -f wild/sub/e.inf ] || fail "an operand after a pattern without matches was not done"
    expect 1 'yalpack: wild\*.none: no file matches' pack 'wild\*.none' wild/out.inf
    [ -e wild/out.inf ] && fail "pack of a pattern without matches wrote its DST"
    yal info 'wild\sub\*.inf' 'wild\?.inf' >info.txt 2>err.txt || fail "info with patterns: $(cat err.txt)"
    [ "$(tr -d '\r' <info.txt | awk 'NR > 1 { print $NF }' | tr '\n' ' ')" = 'wild\sub\e.inf wild\a.inf wild\b.inf ' ] ||
        fail "info with patterns: $(cat info.txt)"
    rm -f wild/*.inf
    cd wild || return
    "${emulator[@]}" cmd /c "Z:${yalpack//\//\\}" pack -m '*.TXT' >../out.txt 2>../err.txt
    status=$?
    { [ $status = 0 ] && [ -f a.inf ] && [ -f b.inf ] && [ -f 'c d.inf' ]; } ||
        fail "pack -m *.TXT from cmd: exit $status, $(ls), $(cat ../err.txt)"
    cd .. || return

    # A console is given characters: what a console window would show, through the test
    # build's console.
    [ -n "${YAL_CONSOLE_YALPACK:-}" ] || { fail "no YAL_CONSOLE_YALPACK given"; return; }
    console() { YAL_SEAM_CONSOLE=console.txt "${emulator[@]}" "$YAL_CONSOLE_YALPACK" "$@"; }
    rm -f console.txt
    console info 'Zürich 日本.inf' >out.txt 2>err.txt
    [ -s out.txt ] && fail "a console's text went to the byte stream: $(cat out.txt)"
    iconv -f UTF-16LE -t UTF-8 console.txt | tr -d '\r' | grep -q '^Zürich _.txt .* Zürich 日本.inf$' ||
        fail "the console shows: $(iconv -f UTF-16LE -t UTF-8 console.txt)"
    rm -f console.txt
    console pack 'fehlt ü.txt' >out.txt 2>err.txt
    [ "$(iconv -f UTF-16LE -t UTF-8 console.txt | tr -d '\r')" = "yalpack: fehlt ü.txt: File not found" ] ||
        fail "the console shows: $(iconv -f UTF-16LE -t UTF-8 console.txt)"
}

# --- info and test -----------------------------------------------------------------------------
# hello.inf: 21-byte header, flag BF, six literals, then the reference ED FA: cut between them.
group_test_command() {
    make_hello_inf
    make_cut_files
    expect 0 "" test hello.inf cut-on-item.inf
    expect 0 "yalpack: hello.inf: OK (valid header, body ends on a whole item, 20 bytes)
yalpack: cut-on-item.inf: OK (valid header, body ends on a whole item, 6 bytes)" test -v hello.inf cut-on-item.inf
    expect 0 "" test -q hello.inf cut-on-item.inf
    expect 1 "yalpack: cut-in-reference.inf: cut short: the body ends inside a reference" test cut-in-reference.inf
    expect 1 "yalpack: Hello.TXT: Invalid format" test Hello.TXT
}

group_info() {
    local status
    make_hello_inf
    make_cut_files
    cp "$golden/numbers.txt" .
    cp "$golden/numbers.inf" golden-numbers.txt.inf
    yal info hello.inf numbers.txt golden-numbers.txt.inf >info.txt 2>err.txt
    status=$?
    [ $status = 1 ] || fail "info with a file that is not packed: exit $status"
    [ "$(tr -d '\r' <err.txt)" = "yalpack: numbers.txt: Invalid format" ] || fail "info: $(cat err.txt)"
    tr -d '\r' <info.txt | grep -Eq '^Hello\.TXT +32 +20 +160\.0% yes +hello\.inf$' || fail "info table: $(cat info.txt)"
    yal info cut-in-reference.inf | tr -d '\r' | grep -Eq '^Hello\.TXT +29 +6 .* no +cut-in-reference\.inf$' ||
        fail "info of a cut file: $(yal info cut-in-reference.inf)"
    tr -d '\r' <info.txt | grep -Eq "^numbers\.txt +$(wc -c <golden-numbers.txt.inf) +$(wc -c <numbers.txt) " ||
        fail "info table: $(cat info.txt)"
}

group_info_json() {
    local latin
    make_hello_inf
    make_cut_files
    yal info --json hello.inf cut-in-reference.inf >info.json 2>err.txt || fail "info --json: $(cat err.txt)"
    tr -d '\r\n' <info.json | grep -q '^\[  {"file": "hello.inf", "name": "Hello.TXT", "packed": 32, "restored": 20, "ratio": 1.6000, "complete": true},  {"file": "cut-in-reference.inf", "name": "Hello.TXT", "packed": 29, "restored": 6, "ratio": 4.8333, "complete": false}\]$' ||
        fail "info --json: $(cat info.json)"
    packed_with_name quoted.inf 'a"b\\c\001'
    yal info --json quoted.inf | tr -d '\r' | grep -q '"name": "a\\"b\\\\c\\u0001"' || fail "JSON escapes: $(yal info --json quoted.inf)"

    # JSON stays valid for a path that is not UTF-8.
    if command -v python3 >/dev/null; then
        latin=$(printf 'caf\351.inf')
        cp hello.inf "$latin"
        yal info --json "$latin" | python3 -c 'import json, sys; json.load(sys.stdin)' 2>/dev/null ||
            fail "info --json of a Latin-1 path is not valid JSON"
        rm -f "$latin"
    fi
}

# --- On a terminal (native only) ---------------------------------------------------------------
group_terminal() {
    $native || { skip "Linux terminals"; return; }
    command -v script >/dev/null || { skip "no script(1) to make a terminal"; return; }
    # on_terminal INPUT COMMAND: runs a shell command with a terminal as stdin, stdout, stderr.
    on_terminal() { printf '%s' "$1" | script -qefc "$2" /dev/null 2>&1 | tr -d '\r'; }
    local y
    y=$(printf '%q' "$yalpack")
    make_ab
    make_data big.txt 12
    printf 'precious' >ask.inf
    on_terminal 'n
' "$y pack a.txt ask.inf" >term.txt
    grep -q "ask.inf already exists; overwrite (y/N)?" term.txt || fail "no question on a terminal: $(cat term.txt)"
    [ "$(cat ask.inf)" = precious ] || fail "answer n replaced the file"
    on_terminal 'y
' "$y pack a.txt ask.inf" >term.txt
    expect 0 "" unpack ask.inf ask.txt
    same a.txt ask.txt "answer y replaces"
    on_terminal '' "$y unpack - x.out" >term.txt
    grep -q "is a terminal; packed data is not read from there without -f" term.txt ||
        fail "packed data from a terminal: $(cat term.txt)"
    on_terminal '' "$y pack -c a.txt" >term.txt
    grep -q "is a terminal; packed data is not written there without -f" term.txt ||
        fail "packed data to a terminal: $(cat term.txt)"
    # Progress, for a job of more than a second (its input comes slowly); -q hides it.
    on_terminal '' "(sleep 1.5; cat big.txt) | $y pack - slow.inf" >term.txt
    grep -q "(standard input): .* MiB read, .* MiB/s" term.txt || fail "no progress on a terminal: $(head -c 300 term.txt)"
    on_terminal '' "(sleep 1.5; cat big.txt) | $y pack -q -f - slow.inf" >term.txt
    [ -s term.txt ] && fail "-q showed something: $(head -c 300 term.txt)"
    { sleep 1.5; cat big.txt; } | yal pack -f - slow.inf 2>err.txt
    [ -s err.txt ] && fail "progress on a pipe: $(head -c 300 err.txt)"
}

# --- Running the groups ------------------------------------------------------------------------
# run_group NAME: runs the group in an empty folder of its own and prints its summary line; exits
# 0 when it passed, 77 when it does not apply to this build, else (1) when a check failed.
run_group() {
    local folder="$work/$1" started=$SECONDS
    mkdir "$folder" && cd "$folder" || exit 1
    "group_$1"
    cd "$folder" || exit 1
    no_leftovers
    if [ $failures != 0 ]; then
        echo "FAILED $1: $failures failed checks ($((SECONDS - started)) s)"
        exit 1
    elif [ -n "$skipped" ]; then
        echo "SKIPPED $1: checks of $skipped, not for this build"
        exit 77
    fi
    echo "passed $1 ($((SECONDS - started)) s)"
    exit 0
}

if [ -n "$only" ]; then
    (run_group "$only")
    exit $?
fi
failed=()
for name in $(list_groups); do
    (run_group "$name")
    status=$?
    [ $status = 0 ] || [ $status = 77 ] || failed+=("$name")
done
if [ ${#failed[@]} != 0 ]; then
    echo "FAILED groups: ${failed[*]}"
    exit 1
fi
echo "all yalpack checks passed"
