# A stand-in for the models script, driven by its environment (each part
# only when its variable is set), in this order:
#   STUB_IGNORE_TERM   ignore SIGTERM (so do the helper and the sleep)
#   STUB_HELPER        leave a helper holding both pipes for that many seconds;
#                      prints "helper <pid>"
#   STUB_HELPER_STAYS  the helper ignores SIGTERM
#   STUB_OUT/STUB_ERR  printf formats written to standard output / error
#   STUB_LONG          that many "a" on standard output, with no line end
#   STUB_SLEEP         print "ready", then sleep that many seconds
#   STUB_KILL_SELF     end by SIGKILL
#   STUB_EXIT          the exit code (default 0)
echo "args: $*"
if [ -n "${STUB_IGNORE_TERM:-}" ]; then trap '' TERM; fi
if [ -n "${STUB_HELPER:-}" ]; then
    # Ignored before the fork, so no SIGTERM can come before it is.
    if [ -n "${STUB_HELPER_STAYS:-}" ]; then trap '' TERM; fi
    sleep "$STUB_HELPER" &
    echo "helper $!"
    if [ -n "${STUB_HELPER_STAYS:-}" ] && [ -z "${STUB_IGNORE_TERM:-}" ]; then trap - TERM; fi
fi
if [ -n "${STUB_OUT:-}" ]; then printf "$STUB_OUT"; fi
if [ -n "${STUB_ERR:-}" ]; then printf "$STUB_ERR" >&2; fi
if [ -n "${STUB_LONG:-}" ]; then head -c "$STUB_LONG" /dev/zero | tr '\0' a; fi
if [ -n "${STUB_SLEEP:-}" ]; then
    echo ready
    sleep "$STUB_SLEEP"
fi
if [ -n "${STUB_KILL_SELF:-}" ]; then kill -KILL $$; fi
exit "${STUB_EXIT:-0}"
