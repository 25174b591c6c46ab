#!/usr/bin/env bash
# Runs inside the VM (tests/vm/run-bench): every *_vm_bench of the build, on the real HID stack.
build=$1
results=$2
export KV_SERIAL_PORTS= XDG_RUNTIME_DIR=/tmp/xdg XDG_CONFIG_HOME=/tmp/xdg XDG_DATA_HOME=/tmp/xdg
export KVSIM=$build/bin/kvsim
mkdir -p /tmp/xdg
chmod 0700 /tmp/xdg
for b in "$build"/bin/*_vm_bench; do
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
done 2>&1 | tee "$results/bench.txt"
