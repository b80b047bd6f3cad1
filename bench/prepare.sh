# Sourced by the benchmarks that run in devhost/enter, once they have set
# top (the checkout), build (the build tree) and bench (their name):
# bench_prepare TARGET... refuses to go on without root and builds the
# targets, configuring the build tree first when it has none.
bench_prepare() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$bench: needs root (devhost/enter)" >&2
    exit 1
  fi
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja >/dev/null
  fi
  cmake --build "$build" --target "$@" >/dev/null
}
