# The AppStream metainfo passes appstreamcli validate (offline: --no-net, since the tests have
# no network) with no warning and no override, and the desktop entry passes
# desktop-file-validate.
set -uo pipefail
status=0

# The built file, with the version filled in, as the package installs it. appstreamcli 0.16
# fails on a warning by itself; the report is read too, in case a version lets one pass.
metainfo=$BUILD_DIR/packaging/io.github.marlquist.Marlquist.metainfo.xml
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || grep -q '^W:' <<<"$out"; then
    echo "FAIL: appstreamcli validate: $out" >&2
    status=1
fi
echo "$out"
desktop=$SOURCE_DIR/packaging/io.github.marlquist.Marlquist.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    echo "FAIL: desktop-file-validate: $out" >&2
    status=1
fi
exit $status
