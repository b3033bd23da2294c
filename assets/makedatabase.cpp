// makedatabase SCHEMA.sql DATABASE: creates the database file from the SQL text, unless the file
// exists already; an existing file holds the user's saved date and is never replaced.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makedatabase SCHEMA.sql DATABASE\n");
        return 2;
    }
    const fs::path schemaPath = argv[1];
    const fs::path target = argv[2];
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error)))
        return 0;

    std::ifstream schemaFile(schemaPath);
    if (!schemaFile) {
        std::fprintf(stderr, "makedatabase: cannot read %s\n", schemaPath.c_str());
        return 1;
    }
    std::stringstream schema;
    schema << schemaFile.rdbuf();

    // Built under another name and renamed when complete, so that no half-made file is ever taken
    // for the real one by a later run.
    fs::path partial = target;
    partial += ".partial";
    fs::remove(partial, error);
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (result == SQLITE_OK) {
        const std::string script = "BEGIN;\n" + schema.str() + "\nCOMMIT;";
        result = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
    }
    if (result != SQLITE_OK) {
        std::fprintf(stderr, "makedatabase: %s: %s\n", partial.c_str(),
                     message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        fs::remove(partial, error);
        return 1;
    }
    sqlite3_close(db);
    if (fs::exists(fs::symlink_status(target, error))) {
        fs::remove(partial, error);
        return 0;
    }
    fs::rename(partial, target, error);
    if (error) {
        std::fprintf(stderr, "makedatabase: cannot create %s: %s\n", target.c_str(), error.message().c_str());
        fs::remove(partial, error);
        return 1;
    }
    return 0;
}
