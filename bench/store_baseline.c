// The same-durability floor for benches whose commands store one record each
// (bundle staging and export, picture saves, market sync): a bare program
// that opens one SQLite connection per record and commits each write on its
// own, with the stores' durability (synchronous FULL, the default rollback
// journal). What a bench measures above this is our overhead, not the cost
// of one connection and one commit per record.
//
//   store_baseline put <database> <count> <bytes> [gap µs]   count records of that size
//   store_baseline get <database> <count>                    read back what put wrote
//
// With a gap, put sleeps that long before each record, untimed: a command
// that stores one record now and then finds the disk and the CPUs idle, and
// on a virtual machine a commit's syncs then take longer than back to back.
//
// Prints {"ms": <total milliseconds>} on one line (without the gaps).
#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, updated_at INTEGER NOT NULL, "
    "bytes BLOB NOT NULL)";

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void fail(sqlite3* db, const char* what) {
    fprintf(stderr, "store_baseline: %s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
    exit(1);
}

static sqlite3* open_connection(const char* path) {
    sqlite3* db = NULL;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK) {
        fail(db, "open");
    }
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, "PRAGMA synchronous = FULL", NULL, NULL, NULL) != SQLITE_OK) fail(db, "pragma");
    return db;
}

static void put_one(const char* path, int index, const unsigned char* bytes, int size) {
    sqlite3* db = open_connection(path);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", NULL, NULL, NULL) != SQLITE_OK) fail(db, "begin");
    sqlite3_stmt* insert = NULL;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO records (key, updated_at, bytes) VALUES (?1, ?2, ?3)", -1,
                           &insert, NULL) != SQLITE_OK) {
        fail(db, "prepare");
    }
    char key[32];
    snprintf(key, sizeof key, "record:%06d", index);
    sqlite3_bind_text(insert, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, index);
    sqlite3_bind_blob(insert, 3, bytes, size, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) fail(db, "insert");
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) fail(db, "commit");
    sqlite3_close(db);
}

static long get_one(const char* path, int index) {
    sqlite3* db = open_connection(path);
    sqlite3_stmt* select = NULL;
    if (sqlite3_prepare_v2(db, "SELECT bytes FROM records WHERE key = ?1", -1, &select, NULL) != SQLITE_OK) {
        fail(db, "prepare");
    }
    char key[32];
    snprintf(key, sizeof key, "record:%06d", index);
    sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW) fail(db, "select");
    const long size = sqlite3_column_bytes(select, 0);
    sqlite3_finalize(select);
    sqlite3_close(db);
    return size;
}

int main(int argc, char** argv) {
    if (argc < 4 || (strcmp(argv[1], "put") != 0 && strcmp(argv[1], "get") != 0) ||
        (strcmp(argv[1], "put") == 0 && argc < 5)) {
        fprintf(stderr, "usage: store_baseline put <database> <count> <bytes> [gap µs] | get <database> <count>\n");
        return 2;
    }
    const char* path = argv[2];
    const int count = atoi(argv[3]);
    sqlite3* setup = open_connection(path);
    if (sqlite3_exec(setup, kSchema, NULL, NULL, NULL) != SQLITE_OK) fail(setup, "schema");
    sqlite3_close(setup);

    double start = 0;
    if (strcmp(argv[1], "put") == 0) {
        const int size = atoi(argv[4]);
        unsigned char* bytes = malloc(size > 0 ? (size_t)size : 1);
        if (!bytes) fail(NULL, "buffer");
        // Bytes that do not compress, like the pictures and media they stand for.
        unsigned int state = 2463534242u;
        for (int i = 0; i < size; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = (unsigned char)state;
        }
        const long gap_us = argc > 5 ? atol(argv[5]) : 0;
        double idle = 0;
        start = now_ms();
        for (int i = 0; i < count; ++i) {
            if (gap_us > 0) {
                const double slept = now_ms();
                const struct timespec gap = {gap_us / 1000000, (gap_us % 1000000) * 1000};
                nanosleep(&gap, NULL);
                idle += now_ms() - slept;
            }
            put_one(path, i, bytes, size);
        }
        start += idle;
        free(bytes);
    } else {
        long total = 0;
        start = now_ms();
        for (int i = 0; i < count; ++i) total += get_one(path, i);
        if (total < 0) return 1;
    }
    printf("{\"ms\": %.3f}\n", now_ms() - start);
    return 0;
}
