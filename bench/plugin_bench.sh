#!/bin/sh
# Searches through the plug-in as the host runs them: nodes per second seen in the host's statistics
# messages. Usage: bench/plugin_bench.sh [build folder]
BUILD=${1:-build}
exec "$BUILD/tests/plugin/talvek_plugin_host_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='PluginBenchmark.*'
