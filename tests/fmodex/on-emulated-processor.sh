#!/bin/sh
# Runs the sound system's tests on an emulated processor: they must pass, and
# the mixer must have chosen the kernels that processor calls for (so the
# emulation really hid the vector units it lacks).
# Usage: on-emulated-processor.sh QEMU CPU KERNELS TESTS
out=$("$1" -cpu "$2" "$4" 2>&1)
status=$?
printf '%s\n' "$out" | tail -n 5
[ "$status" -eq 0 ] || exit "$status"
printf '%s\n' "$out" | grep -qF "mixing kernels: $3 " || {
    echo "the mixer did not choose the $3 kernels on an emulated $2"
    exit 1
}
