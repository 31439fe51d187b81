# Stands in for the models script's "tunnel runpod" in the shared server's
# tests. TOVI_TEST_MODE chooses what it does:
#   say     print TOVI_TEST_OUT and TOVI_TEST_ERR (printf %b), exit TOVI_TEST_CODE
#   facts   print what it was given on standard output, exit 3
#   hang    print TOVI_TEST_ERR, write "started" into the FIFO TOVI_TEST_FIFO,
#           then wait to be ended
#   tunnel  open an SSH master connection to the test's sshd with a forward
#           to its HTTP server, and leave it running (exit 0)
# With TOVI_TEST_MARK set it first creates that file, to show it ran.
if [ "$1 $2" != "tunnel runpod" ]; then
    echo "usage: models.sh tunnel runpod" >&2
    exit 64
fi
if [ -n "$TOVI_TEST_MARK" ]; then : >"$TOVI_TEST_MARK"; fi

case "$TOVI_TEST_MODE" in
say)
    if [ -n "$TOVI_TEST_OUT" ]; then printf '%b' "$TOVI_TEST_OUT"; fi
    if [ -n "$TOVI_TEST_ERR" ]; then printf '%b' "$TOVI_TEST_ERR" >&2; fi
    exit "${TOVI_TEST_CODE:-0}"
    ;;
facts)
    place=outside
    if [ "$(dirname "$TOVI_RUNPOD_SSH_KEY")" = "$TOVI_STATE_DIR" ]; then place=inside; fi
    runpod=wrong
    if [ "$RUNPOD_API_KEY" = "$TOVI_TEST_EXPECTED_KEY" ]; then runpod=given; fi
    printf 'key %s %s, state %s, runpod key %s\n' "$(stat -c %a "$TOVI_RUNPOD_SSH_KEY")" "$place" \
        "$(stat -c %a "$TOVI_STATE_DIR")" "$runpod"
    exit 3
    ;;
hang)
    if [ -n "$TOVI_TEST_ERR" ]; then printf '%b' "$TOVI_TEST_ERR" >&2; fi
    echo started >"$TOVI_TEST_FIFO"
    exec sleep 600
    ;;
tunnel)
    # A careless script: the key and the key file end up on standard error.
    echo "Opening the tunnel with the Runpod key $RUNPOD_API_KEY" >&2
    cat "$TOVI_RUNPOD_SSH_KEY" >&2
    exec ssh -F /dev/null -M -S "$TOVI_STATE_DIR/tovi-models.sock" -f -N \
        -o BatchMode=yes -o IdentitiesOnly=yes -o ExitOnForwardFailure=yes \
        -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
        -i "$TOVI_RUNPOD_SSH_KEY" -p "$TOVI_TEST_SSH_PORT" -l "$TOVI_TEST_SSH_USER" \
        -L "127.0.0.1:$TOVI_TEST_LOCAL_PORT:127.0.0.1:$TOVI_TEST_HTTP_PORT" 127.0.0.1
    ;;
esac
echo "unknown TOVI_TEST_MODE: $TOVI_TEST_MODE" >&2
exit 64
