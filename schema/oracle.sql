-- Tables of the tracking service's database, Oracle form.
-- The program never creates or alters them; this file serves new installations.
-- Dates are 19-character texts (yyyy-mm-dd hh24:mi:ss), as the program writes them.

create table UserInfo (
  UserId VARCHAR2(64 CHAR) not null,
  UserNumber NUMBER(10),
  PassWd VARCHAR2(64 CHAR),
  CompanyName VARCHAR2(4000 CHAR),
  ParentCompany VARCHAR2(64 CHAR),
  Userlevel NUMBER(10),
  UserState VARCHAR2(64 CHAR),
  BeginTime VARCHAR2(19),
  EndTime VARCHAR2(19),
  ComAdd VARCHAR2(4000 CHAR),
  ContactMan VARCHAR2(64 CHAR),
  ContactPhone NUMBER(19),
  ContactMobPhone NUMBER(19),
  Remark VARCHAR2(4000 CHAR),
  primary key (UserId)
);

create table VehicleInfo (
  SimId VARCHAR2(64 CHAR) not null,
  IsUse NUMBER(10),
  IsSmsCenterNoSet NUMBER(10),
  IsSaveMode NUMBER(10),
  IsCenterServerNoSet NUMBER(10),
  VehicleNuber VARCHAR2(64 CHAR),
  LicensePlate VARCHAR2(64 CHAR),
  Chauffeurname1 VARCHAR2(64 CHAR),
  Chauffeurname2 VARCHAR2(64 CHAR),
  ChauffeurPhone VARCHAR2(64 CHAR),
  ChauffeurMobPhone VARCHAR2(64 CHAR),
  GpsId VARCHAR2(64 CHAR),
  CommType NUMBER(10),
  ManufacturerId NUMBER(10),
  TerminalPasswd VARCHAR2(64 CHAR),
  HaveLcdMenu NUMBER(10),
  SmsCenterNo VARCHAR2(64 CHAR),
  CenterServerNo VARCHAR2(64 CHAR),
  MonitorTel VARCHAR2(64 CHAR),
  TelState NUMBER(10),
  ResetPhone VARCHAR2(64 CHAR),
  AlarmSpeed NUMBER(10),
  CarTransType VARCHAR2(64 CHAR),
  motorcadeid VARCHAR2(64 CHAR),
  RegisterDate VARCHAR2(19),
  Remark VARCHAR2(4000 CHAR),
  primary key (SimId)
);

create table UserVehicle (
  UserId VARCHAR2(64 CHAR),
  SimId VARCHAR2(64 CHAR)
);

create table GpsManufacturer (
  ManufacturerID NUMBER(10) not null,
  ManufacturerName VARCHAR2(4000 CHAR),
  Remark VARCHAR2(4000 CHAR),
  primary key (ManufacturerID)
);

create table EQUIPMENTINITIALIZTION (
  SIMID VARCHAR2(64 CHAR),
  CONTENT VARCHAR2(4000 CHAR),
  ISSEND VARCHAR2(64 CHAR),
  TIMELOG VARCHAR2(19)
);

create table gjvehicleline (
  simid VARCHAR2(64 CHAR),
  linename VARCHAR2(4000 CHAR)
);

create table gjstationline (
  stationname VARCHAR2(4000 CHAR),
  simid VARCHAR2(64 CHAR),
  linename VARCHAR2(4000 CHAR),
  shangxiaxing VARCHAR2(64 CHAR),
  latitude VARCHAR2(64 CHAR),
  longitude VARCHAR2(64 CHAR),
  direction VARCHAR2(64 CHAR),
  stationnumber VARCHAR2(64 CHAR)
);

create index UserVehicle_UserId on UserVehicle (UserId);
create index UserVehicle_SimId on UserVehicle (SimId);
