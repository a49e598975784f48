#!/usr/bin/env bash
# The crash and race probes at full size: 1,000 writes killed at random and two
# computers making 2 × 2,000 saves, against a real folder and over sshfs. Each ends in a line with
# "0 lost, 0 silent" when nothing that was reported saved went missing.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_project
export CORVANE_PROBE_KILLS="${CORVANE_PROBE_KILLS:-1000}"
export CORVANE_PROBE_SAVES="${CORVANE_PROBE_SAVES:-2000}"
# The same races on a folder that refuses operating-system locks (through the test seam),
# and over two sshfs mounts of one folder.
export CORVANE_PROBE_UNLOCKED_SAVES="${CORVANE_PROBE_UNLOCKED_SAVES:-500}"
export CORVANE_PROBE_SSHFS_SAVES="${CORVANE_PROBE_SSHFS_SAVES:-2000}"
"$BUILD_DIR/tests/core_tests" --gtest_filter='SaveProbes*'
# Photos added while another computer saves the same case without pause: each file is
# recorded or removed, ending in "0 left unrecorded".
CORVANE_PROBE_PHOTO_ROUNDS="${CORVANE_PROBE_PHOTO_ROUNDS:-1000}" \
    "$BUILD_DIR/tests/store_tests" --gtest_filter='PhotoRounds.*'
