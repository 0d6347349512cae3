-- The journal of changes shared by every operator, SQLite form.
-- The program never creates this table. A DBA runs this file once; from then on
-- every copy of the program finds the table and writes each change's entry in the
-- same transaction as the change (without it, each user keeps a journal file of
-- their own). `tolvane --check-database` says which journal is in use.
--
-- The journal is append-only: grant the operators' login insert and select, and
-- neither update nor delete, e.g.
--   (SQLite has no grants: whoever can write the file can write the journal.)
-- EntryTime is UTC text, yyyy-MM-ddTHH:mm:ss.zzzZ, which sorts as time.

create table TolvaneJournal (
  EntryId integer primary key autoincrement,
  EntryTime varchar(30) not null,
  DbUser varchar(64),
  OsUser varchar(64),
  HostName varchar(255),
  EntryAction varchar(16) not null,
  TableName varchar(64),
  KeyText varchar(4000),
  RowImages text
);

create index TolvaneJournal_EntryTime on TolvaneJournal (EntryTime);
