#pragma once

#include <QString>

#include <exception>
#include <string>

namespace platform {

// Fixed numbers for each kind of run-time failure. The text of an error names the file, address
// or cause; the number says what kind of failure it was.
namespace err {
constexpr int InvalidArgument = 5;    // invalid procedure call or argument
constexpr int TypeMismatch = 13;      // a value that cannot be converted
constexpr int BadFileName = 52;       // a path that no file can have (a character of code 0)
constexpr int FileNotFound = 53;      // a file to read is missing
constexpr int PathFileAccess = 75;    // a file cannot be created, written or replaced
constexpr int InvalidUseOfNull = 94;  // a Null value where a value is needed
constexpr int InvalidPicture = 481;   // a file holds no picture the decoder can read
constexpr int NoCurrentRecord = 3021; // a record set without rows
constexpr int DatabaseOpen = 3024;    // the database file cannot be opened
constexpr int DatabaseQuery = 3078;   // the record source cannot be run (table or field missing)
constexpr int WriteConflict = 3197;   // the row changed in the file since it was read
constexpr int DatabaseWrite = 3051;   // the database refused the write (read-only, locked)
constexpr int ItemNotFound = 3265;    // no field of that name in the record set
constexpr int HttpTransfer = 35750;   // an HTTP transfer failed
constexpr int ProgramStart = 7001;    // a program could not be started
} // namespace err

// A failing platform operation throws this; the forms engine reports it at the entry from the
// event loop and ends the program.
class RuntimeError : public std::exception {
public:
    RuntimeError(int number, QString text);

    int number() const { return m_number; }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_text;
    std::string m_what;
};

} // namespace platform
