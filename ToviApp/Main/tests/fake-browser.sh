#!/usr/bin/env bash
# The browser of the app test: signs in on the demo account service's page
# as $FAKE_BROWSER_EMAIL and follows the redirect back, only to 127.0.0.1.
set -euo pipefail
url="$1"
origin="${url%%/oauth2/*}"
query="${url#*\?}"
curl -sf -o /dev/null --max-time 10 "$url"
location="$(curl -s -o /dev/null --max-time 10 -w '%{redirect_url}' \
    --data "email=${FAKE_BROWSER_EMAIL:-ada%40example.com}&$query" "$origin/oauth2/approve")"
case "$location" in
    http://127.0.0.1:*) curl -s -o /dev/null --max-time 10 "$location" ;;
    *) exit 1 ;;
esac
