#pragma once

// Every statement the program runs, in one place. Each `?` is bound as a
// parameter, so no typed value can change what a statement does. Table and
// column names, clauses and order stand as the service's database expects them.
namespace Sql {

// UserInfo
inline constexpr char kSelectAllUsers[] = "select * from UserInfo";
inline constexpr char kSelectUsersForExport[] = "select  * from  USERINFO  order by USERID";
inline constexpr char kSelectUsersForMainView[] =
    "select UserId,CompanyName, ParentCompany, Userlevel from UserInfo order by ParentCompany ,Userlevel";
inline constexpr char kSelectUserIdsAndCompanies[] = "select UserId,COMPANYNAME from UserInfo";
inline constexpr char kSelectUserById[] = "select * from UserInfo where UserId = ?";
// Whether the account is there; the second locks its row until the
// transaction ends: every writer that adds links to an account takes it first.
inline constexpr char kSelectUserId[] = "select UserId from UserInfo where UserId = ?";
inline constexpr char kSelectUserIdForUpdate[] = "select UserId from UserInfo where UserId = ? for update";
// The account as a save finds it, locked until the save's transaction ends
// (not on SQLite, where the save holds the write lock already).
inline constexpr char kSelectUserForUpdate[] = "select * from UserInfo where UserId = ? for update";
inline constexpr char kSelectUserNumbersDescending[] =
    "select UserNumber from UserInfo order by UserNumber desc";
inline constexpr char kSelectTopLevelUsers[] = "select * from UserInfo where Userlevel = 0";
inline constexpr char kInsertUser[] =
    "insert into UserInfo (UserId, UserNumber, PassWd, CompanyName, ParentCompany, Userlevel, "
    "UserState, BeginTime, EndTime, ComAdd, ContactMan, ContactPhone, ContactMobPhone, Remark) "
    "values (?,?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr char kUpdateUser[] =
    "update UserInfo set UserId = ?, PassWd=?, CompanyName= ?, ParentCompany=?, Userlevel=?, "
    "UserState= ?,BeginTime=?, EndTime = ?, ComAdd =?, ContactMan = ?, ContactPhone=?, "
    "ContactMobPhone=?, Remark=? where UserId = ?";
inline constexpr char kDeleteUser[] = "delete from UserInfo where UserId = ?";

// UserVehicle
inline constexpr char kInsertUserVehicle[] = "insert into UserVehicle (UserId, SimId) values (?, ?)";
inline constexpr char kDeleteUserVehiclesOfUser[] = "delete from UserVehicle where UserId = ?";
inline constexpr char kDeleteUserVehiclesOfSim[] = "delete from UserVehicle where SimId = ?";
inline constexpr char kRenameUserInUserVehicle[] = "update UserVehicle set UserId = ? where UserId = ?";
inline constexpr char kRenameSimInUserVehicle[] = "update UserVehicle set SimId = ? where SimId = ?";
inline constexpr char kSelectVehiclesOfUserWithPlates[] =
    "select A.SimId,B.LICENSEPLATE from UserVehicle A,VEHICLEINFO B where UserId = ? and A.SIMID=B.SIMID";
inline constexpr char kSelectOwnersOfSim[] = "select UserId from UserVehicle where SimId = ? ";
// Every link of an account, also to a vehicle VehicleInfo no longer holds.
inline constexpr char kSelectSimsOfUser[] = "select SimId from UserVehicle where UserId = ? order by SimId";
// The same, locked until the commit's transaction ends (not on SQLite, where
// the commit holds the write lock already).
inline constexpr char kSelectSimsOfUserForUpdate[] =
    "select SimId from UserVehicle where UserId = ? order by SimId for update";
// Every link of an account with its vehicle's plate; VEHICLESIM is empty for
// a link to a vehicle VehicleInfo no longer holds.
inline constexpr char kSelectLinksOfUserWithPlates[] =
    "select A.SimId, B.LICENSEPLATE, B.SIMID as VEHICLESIM from UserVehicle A left join VehicleInfo B "
    "on A.SIMID = B.SIMID where A.UserId = ?";
inline constexpr char kSelectAssignmentsForExport[] =
    "select b.userid,a.LICENSEPLATE,a.SIMID,a.GPSID,a.VEHICLENUBER from VehicleInfo a, USERVEHICLE  b  "
    "where  b.simid=a.simid  order by userid";

// VehicleInfo
inline constexpr char kSelectAllVehicles[] = "select * from VehicleInfo order by SimId";
inline constexpr char kSelectVehiclePlatesSimsGpsIds[] = "select LICENSEPLATE,SIMID,GPSID  from VehicleInfo";
inline constexpr char kSelectVehiclesOfUser[] =
    "select SimId ,VehicleNuber,LicensePlate, CommType, ManufacturerId from VehicleInfo "
    "where SimId in (select SimId from UserVehicle where UserId = ?)";
inline constexpr char kSelectVehicleForEditor[] = "select * from VehicleInfo where SimId =?";
inline constexpr char kSelectVehicleBySim[] = "select * from VehicleInfo where SimId = ?";
// The vehicle as a save finds it, locked until the save's transaction ends
// (not on SQLite, where the save holds the write lock already).
inline constexpr char kSelectVehicleForUpdate[] = "select * from VehicleInfo where SimId = ? for update";
// Every vehicle, those whose manufacturer is missing (-1, or an id without a
// row) too, with an empty name, after all others on every backend; the
// others keep the order of the plain join.
inline constexpr char kSelectVehiclesForExport[] =
    "select a.LICENSEPLATE,a.SIMID,a.GPSID,a.VEHICLENUBER,b.MANUFACTURERNAME  from VehicleInfo a "
    "left join GPSMANUFACTURER  b  on  b.MANUFACTURERID=a.MANUFACTURERID  "
    "order by  case when b.MANUFACTURERID is null then 1 else 0 end,  MANUFACTURERNAME";
inline constexpr char kInsertVehicle[] =
    "insert into VehicleInfo (SimId, IsUse, IsSmsCenterNoSet, IsSaveMode, IsCenterServerNoSet, "
    "VehicleNuber, LicensePlate, Chauffeurname1, Chauffeurname2, ChauffeurPhone, ChauffeurMobPhone, "
    "GpsId, CommType, ManufacturerId, TerminalPasswd, HaveLcdMenu,SmsCenterNo, CenterServerNo, "
    "MonitorTel, TelState, ResetPhone, AlarmSpeed, CarTransType, motorcadeid,RegisterDate) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1',?)";
inline constexpr char kUpdateVehicle[] =
    "update VehicleInfo set SimId = ?, IsUse = ?, IsSmsCenterNoSet= ?, IsSaveMode = ?, "
    "IsCenterServerNoSet= ?, VehicleNuber =?, LicensePlate = ?, Chauffeurname1 = ?, "
    "Chauffeurname2 = ?, ChauffeurPhone = ?, ChauffeurMobPhone = ?, GpsId =?, CommType = ?, "
    "ManufacturerId=?, TerminalPasswd = ?, HaveLcdMenu = ?, SmsCenterNo = ?, CenterServerNo =?, "
    "MonitorTel=?, TelState=?, ResetPhone=?, AlarmSpeed=?, CarTransType=?, RegisterDate=? "
    "where SimId = ?";
inline constexpr char kDeleteVehicle[] = "delete from VehicleInfo where SimId = ?";

// GpsManufacturer
inline constexpr char kSelectAllManufacturers[] = "select * from GpsManufacturer";
inline constexpr char kSelectManufacturerById[] = "select * from GpsManufacturer where ManufacturerID = ?";
// The maker as a save finds it, locked until the save's transaction ends.
inline constexpr char kSelectManufacturerForUpdate[] =
    "select * from GpsManufacturer where ManufacturerID = ? for update";
inline constexpr char kSelectManufacturerName[] =
    "select ManufacturerName from GpsManufacturer where ManufacturerID = ?";
inline constexpr char kInsertManufacturer[] =
    "insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) values (?, ?, ?)";
inline constexpr char kUpdateManufacturer[] =
    "update GpsManufacturer set ManufacturerID = ?, ManufacturerName=?, Remark = ? where ManufacturerID = ?";
inline constexpr char kDeleteManufacturer[] = "delete from GpsManufacturer where ManufacturerID = ?";

// EQUIPMENTINITIALIZTION
inline constexpr char kInsertEquipmentCommand[] =
    "insert into EQUIPMENTINITIALIZTION (SIMID,CONTENT,ISSEND,TIMELOG) values(?,?,?,?)";

// gjvehicleline
inline constexpr char kSelectAllVehicleLines[] = "select * from Gjvehicleline";
inline constexpr char kSelectVehicleLineOfSim[] = "select * from gjvehicleline where simId = ?";
inline constexpr char kInsertVehicleLine[] = "insert into gjvehicleline (simid, linename) values (?,?)";
inline constexpr char kDeleteVehicleLine[] = "delete from gjvehicleline where simid = ?";

// gjstationline
inline constexpr char kSelectAllStations[] = "select * from gjstationline";
inline constexpr char kSelectStationsOfSimAndLine[] =
    "select * from gjstationline where simId = ? and linename=?";
inline constexpr char kInsertStation[] =
    "insert into gjstationline (stationname, simid, linename, shangxiaxing, latitude, longitude, "
    "direction, stationnumber)values(?,?, ?, ?, ?, ?, ?, ?)";
inline constexpr char kDeleteStationsOfSimAndLine[] =
    "delete from gjstationline where simid = ? and linename=?";
// The stations of one line, as stored: the line map draws them.
inline constexpr char kSelectStationsOfLine[] = "select * from gjstationline where linename = ?";

// One query for the names of every manufacturer, read once per list load
// instead of once per listed vehicle.
inline constexpr char kSelectManufacturerNames[] =
    "select ManufacturerID, ManufacturerName from GpsManufacturer";

// The site check (`tolvane --check-database`): read-only counts of the rows
// that would surprise the dialogs.
inline constexpr char kCountEmptyUserIds[] =
    "select count(*) as n from UserInfo where trim(UserId) is null or trim(UserId) = ''";
inline constexpr char kCountDuplicateUserIds[] =
    "select count(*) as n from (select UserId from UserInfo group by UserId having count(*) > 1) d";
inline constexpr char kCountEmptySimIds[] =
    "select count(*) as n from VehicleInfo where trim(SimId) is null or trim(SimId) = ''";
inline constexpr char kCountDuplicateSimIds[] =
    "select count(*) as n from (select SimId from VehicleInfo group by SimId having count(*) > 1) d";
inline constexpr char kCountLinksWithoutAccount[] =
    "select count(*) as n from UserVehicle a where not exists (select 1 from UserInfo b where b.UserId = a.UserId)";
inline constexpr char kCountLinksWithoutVehicle[] =
    "select count(*) as n from UserVehicle a where not exists (select 1 from VehicleInfo b where b.SimId = a.SimId)";
inline constexpr char kCountVehiclesWithoutManufacturer[] =
    "select count(*) as n from VehicleInfo a where not exists "
    "(select 1 from GpsManufacturer b where b.ManufacturerID = a.ManufacturerId)";
// The rows behind each count, ascending by key, a second column telling rows
// with the same key apart. Rows without a key come first on every backend
// (they disagree where NULL sorts), so they are among those named. No row
// limit: Oracle has none of LIMIT's form, so the check stops reading instead.
inline constexpr char kSelectEmptyUserIds[] =
    "select UserId, CompanyName from UserInfo where trim(UserId) is null or trim(UserId) = '' "
    "order by case when UserId is null then 0 else 1 end, UserId, CompanyName";
inline constexpr char kSelectDuplicateUserIds[] =
    "select UserId from UserInfo group by UserId having count(*) > 1 "
    "order by case when UserId is null then 0 else 1 end, UserId";
inline constexpr char kSelectEmptySimIds[] =
    "select SimId, LicensePlate from VehicleInfo where trim(SimId) is null or trim(SimId) = '' "
    "order by case when SimId is null then 0 else 1 end, SimId, LicensePlate";
inline constexpr char kSelectDuplicateSimIds[] =
    "select SimId from VehicleInfo group by SimId having count(*) > 1 "
    "order by case when SimId is null then 0 else 1 end, SimId";
inline constexpr char kSelectLinksWithoutAccount[] =
    "select a.UserId, a.SimId from UserVehicle a where not exists (select 1 from UserInfo b where b.UserId = a.UserId) "
    "order by case when a.UserId is null then 0 else 1 end, a.UserId, a.SimId";
inline constexpr char kSelectLinksWithoutVehicle[] =
    "select a.SimId, a.UserId from UserVehicle a where not exists (select 1 from VehicleInfo b where b.SimId = a.SimId) "
    "order by case when a.SimId is null then 0 else 1 end, a.SimId, a.UserId";
inline constexpr char kSelectVehiclesWithoutManufacturer[] =
    "select a.SimId, a.ManufacturerId from VehicleInfo a where not exists "
    "(select 1 from GpsManufacturer b where b.ManufacturerID = a.ManufacturerId) "
    "order by case when a.SimId is null then 0 else 1 end, a.SimId, a.ManufacturerId";
// Keys that differ only by spaces at either end ('k1' and 'k1 '): every row
// whose trimmed key another row carries in another form. A key of blanks
// alone is the empty-key finding (Oracle keeps it as NULL).
inline constexpr char kCountBlankTwinUserIds[] =
    "select count(*) as n from UserInfo where trim(UserId) in (select trim(UserId) from UserInfo "
    "where length(trim(UserId)) > 0 group by trim(UserId) having count(distinct UserId) > 1)";
inline constexpr char kSelectBlankTwinUserIds[] =
    "select UserId, CompanyName from UserInfo where trim(UserId) in (select trim(UserId) from UserInfo "
    "where length(trim(UserId)) > 0 group by trim(UserId) having count(distinct UserId) > 1) "
    "order by trim(UserId), UserId, CompanyName";
inline constexpr char kCountBlankTwinSimIds[] =
    "select count(*) as n from VehicleInfo where trim(SimId) in (select trim(SimId) from VehicleInfo "
    "where length(trim(SimId)) > 0 group by trim(SimId) having count(distinct SimId) > 1)";
inline constexpr char kSelectBlankTwinSimIds[] =
    "select SimId, LicensePlate from VehicleInfo where trim(SimId) in (select trim(SimId) from VehicleInfo "
    "where length(trim(SimId)) > 0 group by trim(SimId) having count(distinct SimId) > 1) "
    "order by trim(SimId), SimId, LicensePlate";
// Whether a table is reachable by its name as the statements write it
// (unquoted, without a schema): no row is read.
inline constexpr char kReachUserInfo[] = "select * from UserInfo where 1 = 0";
inline constexpr char kReachVehicleInfo[] = "select * from VehicleInfo where 1 = 0";
inline constexpr char kReachUserVehicle[] = "select * from UserVehicle where 1 = 0";
inline constexpr char kReachGpsManufacturer[] = "select * from GpsManufacturer where 1 = 0";
inline constexpr char kReachEquipment[] = "select * from EQUIPMENTINITIALIZTION where 1 = 0";
inline constexpr char kReachVehicleLines[] = "select * from gjvehicleline where 1 = 0";
inline constexpr char kReachStations[] = "select * from gjstationline where 1 = 0";
// Where a table the statements cannot reach is after all, in any schema and
// any letter case (PostgreSQL's catalogue; other databases refuse it).
inline constexpr char kFindTableAnywhere[] =
    "select table_schema, table_name from information_schema.tables where lower(table_name) = lower(?) "
    "order by table_schema, table_name";
// Every row's dates with its key, in the same order: the check counts the
// malformed ones and names the first.
inline constexpr char kSelectAccountDates[] =
    "select UserId, BeginTime, EndTime from UserInfo "
    "order by case when UserId is null then 0 else 1 end, UserId, BeginTime, EndTime";
inline constexpr char kSelectVehicleDates[] =
    "select SimId, RegisterDate from VehicleInfo "
    "order by case when SimId is null then 0 else 1 end, SimId, RegisterDate";

// The journal: every column of the rows a change touches, read before the
// change (locked, where reads lock rows) and after it.
inline constexpr char kSelectUserVehicleRowsOfUser[] = "select * from UserVehicle where UserId = ?";
inline constexpr char kSelectUserVehicleRowsOfUserForUpdate[] =
    "select * from UserVehicle where UserId = ? for update";
inline constexpr char kSelectUserVehicleRowsOfSim[] = "select * from UserVehicle where SimId = ?";
inline constexpr char kSelectUserVehicleRowsOfSimForUpdate[] =
    "select * from UserVehicle where SimId = ? for update";
inline constexpr char kSelectVehicleLineOfSimForUpdate[] = "select * from gjvehicleline where simId = ? for update";
inline constexpr char kSelectStationsOfSimAndLineForUpdate[] =
    "select * from gjstationline where simId = ? and linename=? for update";
inline constexpr char kSelectCommandsOfSim[] = "select * from EQUIPMENTINITIALIZTION where SIMID = ?";
// A deleted row put back with every column it had.
inline constexpr char kRestoreUser[] =
    "insert into UserInfo (UserId, UserNumber, PassWd, CompanyName, ParentCompany, Userlevel, "
    "UserState, BeginTime, EndTime, ComAdd, ContactMan, ContactPhone, ContactMobPhone, Remark) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr char kRestoreVehicle[] =
    "insert into VehicleInfo (SimId, IsUse, IsSmsCenterNoSet, IsSaveMode, IsCenterServerNoSet, "
    "VehicleNuber, LicensePlate, Chauffeurname1, Chauffeurname2, ChauffeurPhone, ChauffeurMobPhone, "
    "GpsId, CommType, ManufacturerId, TerminalPasswd, HaveLcdMenu, SmsCenterNo, CenterServerNo, "
    "MonitorTel, TelState, ResetPhone, AlarmSpeed, CarTransType, motorcadeid, RegisterDate, Remark) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// A changed row put back as it was, every column.
inline constexpr char kRestoreUserRow[] =
    "update UserInfo set UserId = ?, UserNumber = ?, PassWd = ?, CompanyName = ?, ParentCompany = ?, "
    "Userlevel = ?, UserState = ?, BeginTime = ?, EndTime = ?, ComAdd = ?, ContactMan = ?, ContactPhone = ?, "
    "ContactMobPhone = ?, Remark = ? where UserId = ?";
inline constexpr char kRestoreVehicleRow[] =
    "update VehicleInfo set SimId = ?, IsUse = ?, IsSmsCenterNoSet = ?, IsSaveMode = ?, IsCenterServerNoSet = ?, "
    "VehicleNuber = ?, LicensePlate = ?, Chauffeurname1 = ?, Chauffeurname2 = ?, ChauffeurPhone = ?, "
    "ChauffeurMobPhone = ?, GpsId = ?, CommType = ?, ManufacturerId = ?, TerminalPasswd = ?, HaveLcdMenu = ?, "
    "SmsCenterNo = ?, CenterServerNo = ?, MonitorTel = ?, TelState = ?, ResetPhone = ?, AlarmSpeed = ?, "
    "CarTransType = ?, motorcadeid = ?, RegisterDate = ?, Remark = ? where SimId = ?";
inline constexpr char kRestoreManufacturerRow[] =
    "update GpsManufacturer set ManufacturerID = ?, ManufacturerName = ?, Remark = ? where ManufacturerID = ?";

// The journal table a DBA may create in the service's database (schema/):
// when it is there, entries are written in the same transaction as their
// change.
inline constexpr char kProbeSharedJournal[] = "select count(*) as n from TolvaneJournal where 1 = 0";
inline constexpr char kInsertSharedJournal[] =
    "insert into TolvaneJournal (EntryTime, DbUser, OsUser, HostName, EntryAction, TableName, KeyText, "
    "RowImages) values (?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr char kSelectSharedJournalSince[] =
    "select * from TolvaneJournal where EntryTime >= ? order by EntryId desc";
inline constexpr char kSelectSharedJournalEntry[] = "select * from TolvaneJournal where EntryId = ?";

// The journal file of this computer's user (SQLite), for databases without
// the shared table. An entry is written with a mark that it is pending
// before its change commits, and the mark goes once it has (the entry's own
// row, an import's rows among it, is not written twice); an entry still
// marked at the next start is checked against the database.
inline constexpr char kCreateLocalJournal[] =
    "create table if not exists JournalEntry (EntryId integer primary key autoincrement, "
    "EntryTime text not null, DatabaseName text not null, DbUser text, OsUser text, HostName text, "
    "EntryAction text not null, TableName text, KeyText text, RowImages text, EntryState text not null)";
inline constexpr char kCreateLocalJournalIndex[] =
    "create index if not exists JournalEntry_Database on JournalEntry (DatabaseName, EntryTime)";
inline constexpr char kCreateLocalJournalPending[] =
    "create table if not exists JournalPending (EntryId integer primary key, ProcessId integer)";
inline constexpr char kInsertLocalJournal[] =
    "insert into JournalEntry (EntryTime, DatabaseName, DbUser, OsUser, HostName, EntryAction, TableName, "
    "KeyText, RowImages, EntryState) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 'done')";
inline constexpr char kInsertLocalJournalPending[] = "insert into JournalPending (EntryId, ProcessId) values (?, ?)";
inline constexpr char kDeleteLocalJournalPending[] = "delete from JournalPending where EntryId = ?";
inline constexpr char kDeleteLocalJournal[] = "delete from JournalEntry where EntryId = ?";
inline constexpr char kMarkLocalJournalUncertain[] =
    "update JournalEntry set EntryState = 'uncertain' where EntryId = ?";
inline constexpr char kSetLocalJournalRows[] = "update JournalEntry set RowImages = ? where EntryId = ?";
inline constexpr char kSelectLocalJournalSince[] =
    "select e.*, p.EntryId as PendingId from JournalEntry e left join JournalPending p on p.EntryId = e.EntryId "
    "where e.DatabaseName = ? and e.EntryTime >= ? order by e.EntryId desc";
inline constexpr char kSelectLocalJournalEntry[] =
    "select e.*, p.EntryId as PendingId from JournalEntry e left join JournalPending p on p.EntryId = e.EntryId "
    "where e.DatabaseName = ? and e.EntryId = ?";
inline constexpr char kSelectLocalJournalPending[] =
    "select e.*, p.EntryId as PendingId, p.ProcessId from JournalEntry e join JournalPending p "
    "on p.EntryId = e.EntryId where e.DatabaseName = ? order by e.EntryId";

} // namespace Sql
