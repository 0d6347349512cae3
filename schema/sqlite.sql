-- Tables of the tracking service's database, SQLite form.
-- The program never creates or alters them; this file serves demos and tests.

create table UserInfo (
  UserId varchar(64) not null,
  UserNumber integer,
  PassWd varchar(64),
  CompanyName varchar(4000),
  ParentCompany varchar(64),
  Userlevel integer,
  UserState varchar(64),
  BeginTime varchar(19),
  EndTime varchar(19),
  ComAdd varchar(4000),
  ContactMan varchar(64),
  ContactPhone bigint,
  ContactMobPhone bigint,
  Remark varchar(4000),
  primary key (UserId)
);

create table VehicleInfo (
  SimId varchar(64) not null,
  IsUse integer,
  IsSmsCenterNoSet integer,
  IsSaveMode integer,
  IsCenterServerNoSet integer,
  VehicleNuber varchar(64),
  LicensePlate varchar(64),
  Chauffeurname1 varchar(64),
  Chauffeurname2 varchar(64),
  ChauffeurPhone varchar(64),
  ChauffeurMobPhone varchar(64),
  GpsId varchar(64),
  CommType integer,
  ManufacturerId integer,
  TerminalPasswd varchar(64),
  HaveLcdMenu integer,
  SmsCenterNo varchar(64),
  CenterServerNo varchar(64),
  MonitorTel varchar(64),
  TelState integer,
  ResetPhone varchar(64),
  AlarmSpeed integer,
  CarTransType varchar(64),
  motorcadeid varchar(64),
  RegisterDate varchar(19),
  Remark varchar(4000),
  primary key (SimId)
);

create table UserVehicle (
  UserId varchar(64),
  SimId varchar(64)
);

create table GpsManufacturer (
  ManufacturerID integer not null,
  ManufacturerName varchar(4000),
  Remark varchar(4000),
  primary key (ManufacturerID)
);

create table EQUIPMENTINITIALIZTION (
  SIMID varchar(64),
  CONTENT varchar(4000),
  ISSEND varchar(64),
  TIMELOG varchar(19)
);

create table gjvehicleline (
  simid varchar(64),
  linename varchar(4000)
);

create table gjstationline (
  stationname varchar(4000),
  simid varchar(64),
  linename varchar(4000),
  shangxiaxing varchar(64),
  latitude varchar(64),
  longitude varchar(64),
  direction varchar(64),
  stationnumber varchar(64)
);

create index UserVehicle_UserId on UserVehicle (UserId);
create index UserVehicle_SimId on UserVehicle (SimId);
