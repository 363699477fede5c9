# Sourced by the checks' own tests: runs `$check` on a planted tree and judges its outcome.
#   JudgePlanted NAME EXPECTED TREE
# EXPECTED "" means the check must pass; otherwise it must fail and print EXPECTED as a
# line. A wrong outcome is printed and sets `failed=1`.
JudgePlanted() {
    local name=$1 expected=$2 tree=$3 status=0 output
    output=$("$check" "$tree" 2>&1) || status=$?
    if [ -z "$expected" ]; then
        if [ $status -ne 0 ]; then
            echo "FAIL $name: the check failed on a tree it must pass:"
            echo "$output"
            failed=1
        fi
    elif [ $status -eq 0 ] || ! grep -qxF -- "$expected" <<<"$output"; then
        echo "FAIL $name: expected exit 1 and the line '$expected', got exit $status:"
        echo "$output"
        failed=1
    fi
}
