#!/usr/bin/env bash
# The sign-in test's browser that cannot start, as one without a display
# fails: it says why on its standard error and ends with 1.
echo "Error: cannot open display: ${DISPLAY:-none} (the test's broken browser)" >&2
exit 1
