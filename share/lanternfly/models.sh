#!/bin/sh
# Lanternfly's models script: starts the person's own GPU model server and
# connects this machine to it, or opens the tunnel to the shared one.
#
#   models.sh up aws         start the EC2 machine tagged Name=lanternfly-models
#                            (the aws tool signed in, its key in
#                            ~/.ssh/lanternfly-models.pem, user ubuntu)
#   models.sh up runpod      resume the Runpod pod named lanternfly-models
#                            (the key of `runpod login` in ~/.runpod/config.toml,
#                            the person's own SSH keys, user root)
#   models.sh tunnel runpod  open the tunnel to the shared pod,
#                            lanternfly-shared, with RUNPOD_API_KEY,
#                            TOVI_RUNPOD_SSH_KEY and TOVI_STATE_DIR
#
# Neither form rents a new machine: each starts one the person (or the
# shared account) made before. The up forms forward 127.0.0.1:18000 and
# :18001 to the machine's model servers and wait until both answer; the
# tunnel forwards 127.0.0.1:18815. The SSH connection is a master whose
# control socket is ~/.cache/lanternfly/up.sock (up) or
# $TOVI_STATE_DIR/tovi-models.sock (tunnel); it outlives this script.
#
# Exit status 0: ready (up) or open (tunnel); anything else: failed, with
# the reason in the last lines of standard error. Progress goes to standard
# output, one line a step. Keys are never put on a command line.
set -u
set -f

machine=lanternfly-models
shared=lanternfly-shared
runpod_api=${TOVI_RUNPOD_API:-https://api.runpod.io/graphql}

say() { printf '%s\n' "$*"; }
fail() {
    printf '%s\n' "$*" >&2
    exit 1
}
need() { command -v "$1" >/dev/null 2>&1 || fail "$1: not found"; }

# ssh with nothing of the person's configuration; its log goes to $log, so
# a master left running holds none of this script's output.
tunnel() { # socket known-hosts port user@host forwards… ; the rest of ssh's options come first
    sock=$1 known=$2 port=$3 target=$4
    shift 4
    : >"$log"
    ssh -F /dev/null -o BatchMode=yes -o ConnectTimeout=10 -o StrictHostKeyChecking=accept-new \
        -o UserKnownHostsFile="$known" -o ExitOnForwardFailure=yes -o ServerAliveInterval=30 \
        -o ServerAliveCountMax=3 -E "$log" -M -S "$sock" -f -N -p "$port" "$@" "$target" \
        </dev/null >/dev/null 2>&1
}

# Ends a master left from before (the machine may have moved since).
close_master() {
    if [ -S "$1" ]; then
        ssh -F /dev/null -S "$1" -O exit lanternfly </dev/null >/dev/null 2>&1
        rm -f "$1"
    fi
}

# One more try after a refusal for want of machines: says "$1 (n)" and
# waits, or after 20 gives up with $2. Counts in $attempt.
try_again() {
    attempt=$((attempt + 1))
    [ "$attempt" -le 20 ] || fail "$2"
    say "$1 ($attempt)"
    sleep 30
}

# Forwards the own model servers' ports to the machine ($1 its id, $2 the
# SSH port, $3 user@host, then ssh's options), trying again while its SSH
# server is still starting.
open_up_tunnel() {
    up_id=$1 up_port=$2 up_target=$3
    shift 3
    state_dir=$HOME/.cache/lanternfly
    if ! mkdir -p "$state_dir" || ! chmod 700 "$state_dir"; then fail "Cannot make $state_dir."; fi
    log=$state_dir/ssh.log
    close_master "$state_dir/up.sock"
    tries=12
    until tunnel "$state_dir/up.sock" "$state_dir/known_hosts-$up_id" "$up_port" "$up_target" "$@" \
        -L 127.0.0.1:18000:127.0.0.1:18000 -L 127.0.0.1:18001:127.0.0.1:18001; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ] || grep -q -e 'Permission denied' -e 'No such file' "$log"; then
            tail -n 4 "$log" >&2
            fail "Could not reach the machine over SSH."
        fi
        sleep 10
    done
    say "Tunnel open"
}

# Waits for both own model servers; $1 minutes at most.
await_models() {
    say "Waiting for the models to load"
    tries=$(($1 * 6))
    while [ "$tries" -gt 0 ]; do
        if curl -fsS -m 5 -o /dev/null http://127.0.0.1:18000/v1/models 2>/dev/null &&
            curl -fsS -m 5 -o /dev/null http://127.0.0.1:18001/models 2>/dev/null; then
            say "Both models are ready"
            exit 0
        fi
        tries=$((tries - 1))
        sleep 10
    done
    fail "The models did not come up in $1 minutes."
}

# One call of Runpod's API with the key in $key: the answer's body in
# $answer. The key goes to curl on its standard input, never as an argument.
runpod() {
    case $key in *[!A-Za-z0-9_-]*) fail "Runpod refused the API key." ;; esac
    reply=$(printf 'header = "Authorization: Bearer %s"\n' "$key" |
        curl -sS -m 15 --config - -H 'Content-Type: application/json' --data "$1" \
            -w '\n%{http_code}' "$runpod_api" 2>&1) || {
        printf '%s\n' "$reply" | tail -n 1 >&2
        fail "Could not reach Runpod."
    }
    code=$(printf '%s\n' "$reply" | tail -n 1)
    answer=$(printf '%s\n' "$reply" | sed '$d')
    case $code in
        401 | 403) fail "Runpod refused the API key." ;;
        2??) ;;
        *) fail "Could not reach Runpod (status $code)." ;;
    esac
    problem=$(printf '%s' "$answer" | jq -r '.errors[0].message // empty' 2>/dev/null)
    if [ -n "$problem" ]; then return 1; fi
    return 0
}

pods_query='{"query":"query { myself { pods { id name desiredStatus runtime { ports { ip isIpPublic privatePort publicPort } } } } }"}'

# The pod named $1 in $pod: "id status host port" (host and port "-" when
# it has no public SSH address), or nothing. Not run in a subshell, so its
# failures end the script.
find_pod() {
    runpod "$pods_query" || fail "Runpod did not answer: $problem"
    pod=$(printf '%s' "$answer" | jq -r --arg name "$1" '
        [.data.myself.pods[]? | select(.name == $name)] | first // empty |
        ([.runtime.ports[]? | select(.privatePort == 22 and .isIpPublic)] | first) as $ssh |
        "\(.id) \(.desiredStatus) \($ssh.ip // "-") \($ssh.publicPort // "-")"') ||
        fail "Runpod's answer did not read."
}

up_aws() {
    need aws
    need jq
    need ssh
    need curl
    found=$(aws ec2 describe-instances --output json \
        --filters "Name=tag:Name,Values=$machine" \
        "Name=instance-state-name,Values=pending,running,stopping,stopped") || exit 1
    row=$(printf '%s' "$found" | jq -r '[.Reservations[].Instances[]] | first // empty |
        "\(.InstanceId) \(.State.Name) \(.SecurityGroups[0].GroupId // "-")"')
    [ -n "$row" ] || fail "No $machine machine found."
    set -- $row
    id=$1 state=$2 group=$3
    if [ "$state" = stopping ]; then
        say "Waiting for the machine to finish stopping"
        aws ec2 wait instance-stopped --instance-ids "$id" || exit 1
        state=stopped
    fi
    if [ "$state" = stopped ]; then
        say "Starting $id"
        attempt=0
        until refused=$(aws ec2 start-instances --instance-ids "$id" 2>&1 >/dev/null); do
            case $refused in
                *InsufficientInstanceCapacity*)
                    try_again "AWS has no machine of this size free right now; trying again" \
                        "AWS has no machine of this size free right now. Try again later."
                    ;;
                *) fail "$refused" ;;
            esac
        done
    fi
    aws ec2 wait instance-running --instance-ids "$id" || exit 1
    address=$(aws ec2 describe-instances --output json --instance-ids "$id" |
        jq -r '.Reservations[0].Instances[0].PublicIpAddress // empty')
    [ -n "$address" ] || fail "The machine has no public address."

    mine=$(curl -fsS -m 10 https://checkip.amazonaws.com 2>/dev/null | tr -d ' \r\n')
    case $mine in
        '' | *[!0-9.]*) fail "Could not find this Mac's public address." ;;
    esac
    if [ "$group" != - ]; then
        allowed=$(aws ec2 authorize-security-group-ingress --group-id "$group" --protocol tcp --port 22 \
            --cidr "$mine/32" 2>&1 >/dev/null) || case $allowed in
            *InvalidPermission.Duplicate*) ;;
            *) fail "$allowed" ;;
        esac
        say "SSH now allowed"
    fi

    open_up_tunnel "$id" 22 "ubuntu@$address" -i "$HOME/.ssh/$machine.pem" -o IdentitiesOnly=yes
    await_models 20
}

up_runpod() {
    need jq
    need ssh
    need curl
    config=$HOME/.runpod/config.toml
    key=$(sed -n 's/^[[:space:]]*apikey[[:space:]]*=[[:space:]]*"\([^"]*\)".*/\1/p' "$config" 2>/dev/null | head -n 1)
    [ -n "$key" ] || fail "No Runpod API key found."
    find_pod "$machine"
    [ -n "$pod" ] || fail "No Runpod machine found."
    set -- $pod
    id=$1 status=$2
    case $id in *[!A-Za-z0-9]*) fail "Runpod did not accept the request for a machine." ;; esac
    if [ "$status" != RUNNING ]; then
        say "Starting a Runpod machine"
        attempt=0
        until runpod "{\"query\":\"mutation { podResume(input: {podId: \\\"$id\\\", gpuCount: 1}) { id desiredStatus } }\"}"; do
            case $problem in
                *[Bb]alance* | *[Cc]redit*) fail "The Runpod account is out of credit." ;;
                *[Nn]ot\ enough* | *[Nn]o\ *[Gg][Pp][Uu]* | *[Aa]vailab*)
                    try_again "Runpod has no GPU of this kind free right now; trying again" \
                        "Runpod has no GPU of this kind free right now. Try again later."
                    ;;
                *) fail "Runpod did not accept the request for a machine: $problem" ;;
            esac
        done
    fi
    say "Waiting for the Runpod machine to boot"
    tries=60
    while :; do
        find_pod "$machine"
        set -- $pod
        [ "$#" -eq 4 ] || fail "No Runpod machine found."
        [ "$2" = RUNNING ] || [ "$2" = CREATED ] || fail "The Runpod machine stopped before it was ready."
        [ "$3" = - ] || break
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "The Runpod machine did not boot in 10 minutes."
        sleep 10
    done
    open_up_tunnel "$id" "$4" "root@$3"
    await_models 30
}

tunnel_runpod() {
    [ -n "${RUNPOD_API_KEY:-}" ] && [ -n "${TOVI_RUNPOD_SSH_KEY:-}" ] && [ -n "${TOVI_STATE_DIR:-}" ] ||
        fail "The tunnel needs RUNPOD_API_KEY, TOVI_RUNPOD_SSH_KEY and TOVI_STATE_DIR."
    need jq
    need ssh
    need curl
    key=$RUNPOD_API_KEY
    find_pod "$shared"
    [ -n "$pod" ] || fail "No Runpod machine is running."
    set -- $pod
    id=$1
    case $id in *[!A-Za-z0-9]*) fail "No Runpod machine is running." ;; esac
    [ "$2" = RUNNING ] || fail "The Runpod machine is $(printf '%s' "$2" | tr 'A-Z' 'a-z')."
    [ "$3" != - ] || fail "The Runpod machine has no SSH address yet."
    log=$TOVI_STATE_DIR/ssh.log
    sock=$TOVI_STATE_DIR/tovi-models.sock
    close_master "$sock"
    if ! tunnel "$sock" "$TOVI_STATE_DIR/known_hosts-$id" "$4" "root@$3" -i "$TOVI_RUNPOD_SSH_KEY" \
        -o IdentitiesOnly=yes -L 127.0.0.1:18815:127.0.0.1:18815; then
        tail -n 4 "$log" >&2
        fail "Could not open the tunnel."
    fi
    say "Tunnel open"
}

case "${1:-} ${2:-}" in
    "up aws") up_aws ;;
    "up runpod") up_runpod ;;
    "tunnel runpod") tunnel_runpod ;;
    *)
        printf 'Usage: models.sh up aws|runpod, or models.sh tunnel runpod\n' >&2
        exit 2
        ;;
esac
