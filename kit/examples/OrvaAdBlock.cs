// The C interface of OrvaAdBlock.dll for C# (any .NET). The DLL is 32-bit in
// the win32 kit and 64-bit in the win64 kit: build the host for x86 (not
// AnyCPU, which on 64-bit Windows can run as a 64-bit process that cannot
// load the 32-bit DLL), or use the win64 kit with an x64 host.
//
// Callbacks run on threads of the library, never on the host's UI thread:
// hand their data to the UI with Control.BeginInvoke or a
// SynchronizationContext. Keep each registered delegate referenced (a
// static field) for as long as it is registered, or the garbage collector
// frees it under the library.
//
// Texts: rules, paths and titles are bytes of the system's ANSI code page
// (CharSet.Ansi); the corner labels of the suspect event and every log line
// are code page 936 (GBK) bytes on every PC.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

static class OrvaAdBlock
{
    const string Dll = "OrvaAdBlock.dll";

    public const int ORVA_OK = 0, ORVA_E_NOT_INITIALISED = -1, ORVA_E_INVALID_ARGUMENT = -2, ORVA_E_FAILED = -3, ORVA_E_SAVE_FAILED = -4;
    public const int ORVA_BLOCK_OFF = -1, ORVA_BLOCK_BLACK_LIST = 0, ORVA_BLOCK_WHITE_LIST = 1;
    public const int ORVA_RULES_COMPLETE = 0, ORVA_RULES_PARTIAL = 1, ORVA_RULES_REFUSED = 2, ORVA_RULES_MISSING = 3;

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void BlockCallback(IntPtr context, uint processId,
        [MarshalAs(UnmanagedType.LPStr)] string fileName, [MarshalAs(UnmanagedType.LPStr)] string imagePath);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void SuspectCallback(IntPtr context, IntPtr window, int code,
        [MarshalAs(UnmanagedType.LPStr)] string text);

    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaInit();
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaStart();
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaStop(uint timeoutMs);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaBlockAd();
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaRegBlockEvent(BlockCallback callback, IntPtr context);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaRegSuspectEvent(SuspectCallback callback, IntPtr context);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaInsertAdData(int type, string folderName, string processName, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaRemoveAdData(int type, string folderName, string processName, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaClearAdData(int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaInsertAdWhiteData(string processName, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaRemoveAdWhiteData(string processName, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaClearAdWhiteData(int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaInsertClientAdData(string imagePath, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaRemoveClientAdData(string imagePath, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaClearClientAdData(int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaInsertClientAdWhiteData(string imagePath, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaRemoveClientAdWhiteData(string imagePath, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaClearClientAdWhiteData(int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaSetSuspectedRules(string[] rules, int count, int save);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaSaveAdData();
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetAdBlockVersion(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaSetAdBlockVersion(string version);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetAdSuspectVersion(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)] public static extern int OrvaSetAdSuspectVersion(string version);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetBlockType(out int type);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaSetBlockType(int type);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetClientBlackList(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetClientWhiteList(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetSuspectedRules(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetAdWhiteList(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetAdData(byte[] buffer, int size);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetRuleLoad(out int status, out int fromTemporary, byte[] detail, int size);
    // Needs no OrvaInit.
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetLibraryVersion(byte[] buffer, int size);

    // Audit mode and the reason for each block (OrvaBlockReason.h): the
    // reason event follows each block event; the audit event reports each
    // block that audit mode held back.
    public const int ORVA_REASON_WHITE_LIST_MODE = 1, ORVA_REASON_FOLDER_RULE_TYPE_1 = 2, ORVA_REASON_FOLDER_RULE_NAME = 3,
        ORVA_REASON_CLIENT_BLACK_LIST = 4, ORVA_REASON_BROWSER_IN_AD_FOLDER = 5;
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void ReasonCallback(IntPtr context, uint processId,
        [MarshalAs(UnmanagedType.LPStr)] string fileName, [MarshalAs(UnmanagedType.LPStr)] string imagePath, int reason,
        [MarshalAs(UnmanagedType.LPStr)] string folder, [MarshalAs(UnmanagedType.LPStr)] string entry);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaRegBlockReasonEvent(ReasonCallback callback, IntPtr context);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaRegAuditEvent(ReasonCallback callback, IntPtr context);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaSetAuditMode(int on);
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)] public static extern int OrvaGetAuditMode(out int on);

    // A list getter: the size first, then the bytes; the entries fill the
    // first size - 1 bytes, each ending in NUL (a suspected rule may be
    // empty). Each entry is decoded in the system's ANSI code page, as the
    // library wrote it (Encoding.Default is UTF-8 on .NET Core and .NET 5+).
    public static string[] List(Func<byte[], int, int> get)
    {
        int size = get(null, 0);
        if (size <= 1) return new string[0];
        var bytes = new byte[size];
        if (get(bytes, size) != size) return new string[0];
        var entries = new List<string>();
        var pinned = GCHandle.Alloc(bytes, GCHandleType.Pinned);
        try {
            for (int start = 0; start < size - 1; ) {
                int end = Array.IndexOf(bytes, (byte)0, start);
                entries.Add(Marshal.PtrToStringAnsi(pinned.AddrOfPinnedObject() + start, end - start));
                start = end + 1;
            }
        } finally {
            pinned.Free();
        }
        return entries.ToArray();
    }
}
