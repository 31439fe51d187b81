#!/bin/sh
set -e
echo "Deploying build $1 to staging"
rsync -az dist/ deploy@staging:/srv/app/
ssh deploy@staging "systemctl restart app"
echo "Done after $SECONDS seconds"
