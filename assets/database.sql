-- The database file installed beside the program: one vacation row, the date the program counts
-- down to until the user saves another one.
CREATE TABLE VacationDate (
    ID INTEGER PRIMARY KEY,
    Date DATETIME
);
INSERT INTO VacationDate (ID, Date) VALUES (1, '2027-08-12 00:00:00');
