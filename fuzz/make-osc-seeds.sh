#!/usr/bin/env bash
# Writes the osc fuzzer's seeds into fuzz/corpus/osc/: real packets encoded
# by liblo's own serialiser, one message or bundle per file. Run it again
# only when the OSC addresses change; the seeds are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/seeds.c" <<'C'
#include <lo/lo.h>
#include <stdio.h>
#include <stdlib.h>

static const char* folder;

static void save(const char* name, void* bytes, size_t size)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* file = fopen(path, "wb");
    if (!file || fwrite(bytes, 1, size, file) != size) {
        perror(path);
        exit(1);
    }
    fclose(file);
    free(bytes);
}

static void message(const char* name, const char* path, lo_message m)
{
    size_t size = 0;
    void* bytes = lo_message_serialise(m, path, NULL, &size);
    save(name, bytes, size);
    lo_message_free(m);
}

static lo_message ints(int count, int a, int b)
{
    lo_message m = lo_message_new();
    if (count > 0)
        lo_message_add_int32(m, a);
    if (count > 1)
        lo_message_add_int32(m, b);
    return m;
}

int main(int argc, char** argv)
{
    folder = argc > 1 ? argv[1] : ".";
    message("press-i", "/tambrix/press", ints(1, 5, 0));
    message("press-ii", "/tambrix/press", ints(2, 5, 40));
    message("release-i", "/tambrix/release", ints(1, 5, 0));
    lo_message m = lo_message_new();
    lo_message_add_float(m, 0.5f);
    message("pad-f", "/tambrix/pad/2", m);
    m = lo_message_new();
    lo_message_add_double(m, 0.0);
    message("pad-d", "/tambrix/pad/1", m);
    m = lo_message_new();
    lo_message_add_true(m);
    message("record-T", "/tambrix/record", m);
    m = lo_message_new();
    /* No such preset: one that exists is stored in tambrix.ini, on disk,
       which costs the fuzzer a write and a sync each time. */
    lo_message_add_string(m, "nothere");
    message("preset-s", "/tambrix/preset", m);
    m = lo_message_new();
    lo_message_add_float(m, 128.5f);
    message("tempo-f", "/tambrix/tempo", m);
    message("hello", "/tambrix/hello", lo_message_new());
    m = lo_message_new();
    lo_message_add_int64(m, 3);
    lo_message_add_symbol(m, "x");
    lo_message_add_char(m, 'c');
    lo_message_add_midi(m, (uint8_t[4]){0, 0x90, 60, 100});
    lo_message_add_nil(m);
    lo_message_add_infinitum(m);
    lo_blob blob = lo_blob_new(3, "abc");
    lo_message_add_blob(m, blob);
    lo_timetag tag = {1, 2};
    lo_message_add_timetag(m, tag);
    message("every-type", "/tambrix/nothing", m);

    // A bundle of a press and a release, and one holding a bundle of its own.
    lo_timetag later = {0x7fffffff, 0};
    lo_bundle inner = lo_bundle_new(later);
    lo_bundle_add_message(inner, "/tambrix/press", ints(1, 1, 0));
    lo_bundle_add_message(inner, "/tambrix/release", ints(1, 1, 0));
    size_t size = 0;
    void* bytes = lo_bundle_serialise(inner, NULL, &size);
    save("bundle", bytes, size);
    lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_bundle_add_message(outer, "/tambrix/pad/4", ints(1, 1, 0));
    lo_bundle_add_bundle(outer, inner);
    bytes = lo_bundle_serialise(outer, NULL, &size);
    save("bundle-nested", bytes, size);
    lo_bundle_free_recursive(outer);
    return 0;
}
C
cc -Wall -o "$work/seeds" "$work/seeds.c" $(pkg-config --cflags --libs liblo)
mkdir -p "$here/corpus/osc"
"$work/seeds" "$here/corpus/osc"
