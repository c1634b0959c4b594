package com.talvern.bfqx.bfvexl.audittrail.commons.communication.jni;

/**
 * The console's side of one connection to a retrieval server. The native methods live in the relay
 * library SeekBridge; the connection's state is only in the int fields of this object, which the
 * relay reads and writes by name.
 */
public class SeekBridge {
    static {
        System.loadLibrary("SeekBridge");
    }

    /** The connection (0: none), handed back as the handle argument of every other method. */
    public int handle;
    /** Process id of the retrieval server of this connection. */
    public int psid;
    /** Operating-system type code of the server machine. */
    public int ostype;
    /** 0 after success, else the failure code of the last method. */
    public int errcode;
    /** After recvResponse: 1 when more results can be fetched, 0 when none. */
    public int contflg;

    public native int connect(int unused, String host, String unused2, String user, String traceId);

    public native int disconnect(int handle, int unused, int unused2, String traceId);

    public native String[] getDefinitionInfo(int handle);

    public native String[] getDirectoryInfo(int handle, String directory);

    public native int logSearch(int handle, String[] conditions, String traceId);

    public native int recvResponse(int handle, String resultFile, int lines, String traceId);

    public native int logSearchCancel(int handle, String traceId);

    public native int sendFile(int handle, String file, int a, int b);

    public native int getFile(int handle, String file, int a, int b);

    public native int setUserRock(int handle, int a, String b, String c, String d, int e);

    public native int setUserUnrock(int handle, int a, String b, String c, String d, int e);
}
