{ The C interface of OrvaAdBlock.dll for Delphi (and Free Pascal in Delphi
  mode). The win32 kit's DLL is 32-bit: build the host for the 32-bit
  Windows platform, or use the win64 kit for a 64-bit host.

  Callbacks run on threads of the library, never on the main (VCL) thread:
  hand their data over with TThread.Queue or PostMessage, and touch no VCL
  control from them.

  Texts: rules, paths and titles are AnsiString bytes of the system's ANSI
  code page; the corner labels of the suspect event and every log line are
  code page 936 (GBK) bytes on every PC. }
unit OrvaAdBlock;

interface

uses
  Windows; { HWND }

type
  TOrvaBlockCallback = procedure(Context: Pointer; ProcessId: Cardinal; FileName, ImagePath: PAnsiChar); stdcall;
  TOrvaSuspectCallback = procedure(Context: Pointer; Window: HWND; Code: Integer; Text: PAnsiChar); stdcall;
  { The reason and audit events: Reason is an ORVA_REASON_* code. }
  TOrvaReasonCallback = procedure(Context: Pointer; ProcessId: Cardinal; FileName, ImagePath: PAnsiChar;
    Reason: Integer; Folder, Entry: PAnsiChar); stdcall;

const
  OrvaDll = 'OrvaAdBlock.dll';
  ORVA_OK = 0;
  ORVA_E_NOT_INITIALISED = -1;
  ORVA_E_INVALID_ARGUMENT = -2;
  ORVA_E_FAILED = -3;
  ORVA_E_SAVE_FAILED = -4;
  ORVA_BLOCK_OFF = -1;
  ORVA_BLOCK_BLACK_LIST = 0;
  ORVA_BLOCK_WHITE_LIST = 1;
  ORVA_RULES_COMPLETE = 0;
  ORVA_RULES_PARTIAL = 1;
  ORVA_RULES_REFUSED = 2;
  ORVA_RULES_MISSING = 3;
  ORVA_REASON_WHITE_LIST_MODE = 1;
  ORVA_REASON_FOLDER_RULE_TYPE_1 = 2;
  ORVA_REASON_FOLDER_RULE_NAME = 3;
  ORVA_REASON_CLIENT_BLACK_LIST = 4;
  ORVA_REASON_BROWSER_IN_AD_FOLDER = 5;

function OrvaInit: Integer; stdcall; external OrvaDll name 'OrvaInit';
function OrvaStart: Integer; stdcall; external OrvaDll name 'OrvaStart';
function OrvaStop(TimeoutMs: Cardinal): Integer; stdcall; external OrvaDll name 'OrvaStop';
function OrvaBlockAd: Integer; stdcall; external OrvaDll name 'OrvaBlockAd';
function OrvaRegBlockEvent(Callback: TOrvaBlockCallback; Context: Pointer): Integer; stdcall; external OrvaDll name 'OrvaRegBlockEvent';
function OrvaRegSuspectEvent(Callback: TOrvaSuspectCallback; Context: Pointer): Integer; stdcall; external OrvaDll name 'OrvaRegSuspectEvent';
function OrvaInsertAdData(AType: Integer; FolderName, ProcessName: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaInsertAdData';
function OrvaRemoveAdData(AType: Integer; FolderName, ProcessName: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaRemoveAdData';
function OrvaClearAdData(Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaClearAdData';
function OrvaInsertAdWhiteData(ProcessName: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaInsertAdWhiteData';
function OrvaRemoveAdWhiteData(ProcessName: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaRemoveAdWhiteData';
function OrvaClearAdWhiteData(Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaClearAdWhiteData';
function OrvaInsertClientAdData(ImagePath: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaInsertClientAdData';
function OrvaRemoveClientAdData(ImagePath: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaRemoveClientAdData';
function OrvaClearClientAdData(Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaClearClientAdData';
function OrvaInsertClientAdWhiteData(ImagePath: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaInsertClientAdWhiteData';
function OrvaRemoveClientAdWhiteData(ImagePath: PAnsiChar; Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaRemoveClientAdWhiteData';
function OrvaClearClientAdWhiteData(Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaClearClientAdWhiteData';
function OrvaSetSuspectedRules(Rules: PPAnsiChar; Count, Save: Integer): Integer; stdcall; external OrvaDll name 'OrvaSetSuspectedRules';
function OrvaSaveAdData: Integer; stdcall; external OrvaDll name 'OrvaSaveAdData';
function OrvaGetAdBlockVersion(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetAdBlockVersion';
function OrvaSetAdBlockVersion(Version: PAnsiChar): Integer; stdcall; external OrvaDll name 'OrvaSetAdBlockVersion';
function OrvaGetAdSuspectVersion(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetAdSuspectVersion';
function OrvaSetAdSuspectVersion(Version: PAnsiChar): Integer; stdcall; external OrvaDll name 'OrvaSetAdSuspectVersion';
function OrvaGetBlockType(out AType: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetBlockType';
function OrvaSetBlockType(AType: Integer): Integer; stdcall; external OrvaDll name 'OrvaSetBlockType';
function OrvaGetClientBlackList(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetClientBlackList';
function OrvaGetClientWhiteList(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetClientWhiteList';
function OrvaGetSuspectedRules(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetSuspectedRules';
function OrvaGetAdWhiteList(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetAdWhiteList';
function OrvaGetAdData(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetAdData';
function OrvaGetRuleLoad(out Status: Integer; out FromTemporary: Integer; Detail: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetRuleLoad';
{ Needs no OrvaInit. }
function OrvaGetLibraryVersion(Buffer: PAnsiChar; Size: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetLibraryVersion';
function OrvaRegBlockReasonEvent(Callback: TOrvaReasonCallback; Context: Pointer): Integer; stdcall; external OrvaDll name 'OrvaRegBlockReasonEvent';
function OrvaRegAuditEvent(Callback: TOrvaReasonCallback; Context: Pointer): Integer; stdcall; external OrvaDll name 'OrvaRegAuditEvent';
function OrvaSetAuditMode(Enabled: Integer): Integer; stdcall; external OrvaDll name 'OrvaSetAuditMode';
function OrvaGetAuditMode(out Enabled: Integer): Integer; stdcall; external OrvaDll name 'OrvaGetAuditMode';

implementation

end.
