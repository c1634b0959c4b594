package seekbridgetest;

import static seekbridgetest.SeekBridgeScenarios.check;

import com.talvern.bfqx.bfvexl.audittrail.commons.communication.jni.SeekBridge;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * Sessions against the real retrieval server, started by the shared-server listener and running
 * the real search command over normalized logs. The test fixture prepares the scratch folder
 * (normalized/, dirs/, expected.bin) and names, as system properties, the listener's
 * log (seekbridge.listenerlog) and the servers' retrieval folder (seekbridge.retrieval).
 */
final class RetrievalScenarios {
    static final String BOTH_ROLES = "alice";
    static final String ONE_ROLE = "bob";
    static final int SERVER_SLOTS = 32;
    static final int CONNECTING_THREADS = 8;
    static final long FETCH_DEADLINE_MS = 120_000;
    static final long SERVER_END_MS = 20_000;

    private RetrievalScenarios() {}

    static File scratch() {
        return SeekBridgeScenarios.scratch;
    }

    static File workDirectory(int pid) {
        return new File(System.getProperty("seekbridge.retrieval"), String.valueOf(pid));
    }

    static String listenerLog() throws Exception {
        File log = new File(System.getProperty("seekbridge.listenerlog"));
        return log.exists() ? new String(Files.readAllBytes(log.toPath()), "ISO-8859-1") : "";
    }

    interface Condition {
        boolean holds() throws Exception;
    }

    static boolean waitFor(Condition condition, long ms) throws Exception {
        long end = System.currentTimeMillis() + ms;
        while (!condition.holds()) {
            if (System.currentTimeMillis() > end) return false;
            Thread.sleep(20);
        }
        return true;
    }

    /**
     * A search over `folder` between the first and the third day: user root (and `padding` long
     * names no line has, which make the conditions span several records), day 08/01 to 08/02 and
     * time 09:00:00 to 11:00:00.
     */
    static String[] conditions(String folder, int padding) {
        List<String> p = new ArrayList<>(Arrays.asList("821d", "20070801000000", "821e", "20070803235959",
                "0x8223", folder, "6216", "3"));
        p.addAll(Arrays.asList("6202", "4", "8203", "User", "6209", "2", "620f", "1", "6217",
                String.valueOf(1 + padding), "6210", "1", "8211", "root"));
        for (int i = 0; i < padding; ++i) {
            p.addAll(Arrays.asList("6210", "1", "8211", "nobody-" + i + "-" + "p".repeat(80)));
        }
        p.addAll(Arrays.asList("6202", "5", "8203", "Day", "6209", "5", "620f", "1", "6217", "1", "6210", "1",
                "821f", "08/01", "8220", "08/02"));
        p.addAll(Arrays.asList("6202", "6", "8203", "Time", "6209", "6", "620f", "1", "6217", "1", "6210", "1",
                "8221", "09:00:00", "8222", "11:00:00"));
        return p.toArray(new String[0]);
    }

    static String normalized() {
        return new File(scratch(), "normalized").getPath();
    }

    static byte[] expected() throws Exception {
        return Files.readAllBytes(new File(scratch(), "expected.bin").toPath());
    }

    /**
     * recvResponse of 100 lines until contflg is 0; the concatenated files. A status answer (the
     * search still running) deletes the file, so only files that are there are read.
     */
    static byte[] fetchToEnd(SeekBridge b, String what) throws Exception {
        ByteArrayOutputStream all = new ByteArrayOutputStream();
        File out = File.createTempFile("fetch", ".bin", scratch());
        long end = System.currentTimeMillis() + FETCH_DEADLINE_MS;
        boolean ok = true;
        do {
            int rc = b.recvResponse(b.handle, out.getPath(), 100, "r");
            if (rc != 0 || b.errcode != 0) {
                ok = false;
                check(false, what + ": recvResponse " + rc + " errcode " + b.errcode);
                break;
            }
            if (out.exists()) {
                all.write(Files.readAllBytes(out.toPath()));
            } else if (b.contflg != 0) {
                Thread.sleep(20);
            }
        } while (b.contflg != 0 && System.currentTimeMillis() < end);
        check(ok && b.contflg == 0, what + ": fetched until contflg 0");
        out.delete();
        return all.toByteArray();
    }

    static SeekBridge connect(String what) {
        SeekBridge b = new SeekBridge();
        int rc = b.connect(0, SeekBridgeScenarios.host, "", BOTH_ROLES, "c");
        check(rc == 0 && b.errcode == 0 && b.handle > 0, what + ": connect " + rc + " errcode " + b.errcode);
        return b;
    }

    /** Disconnects and waits until the listener saw the server end with 0 and its work directory went. */
    static boolean disconnectAndEnd(SeekBridge b, String what) throws Exception {
        int pid = b.psid;
        return disconnect(b, what) & ended(pid, what);
    }

    static boolean disconnect(SeekBridge b, String what) {
        int rc = b.disconnect(b.handle, 0, 0, "d");
        return check(rc == 0 && b.errcode == 0 && b.handle == 0 && b.psid == 0,
                what + ": disconnect " + rc + " errcode " + b.errcode + " handle " + b.handle);
    }

    /** Waits until the listener saw the server end with 0 and its work directory went. */
    static boolean ended(int pid, String what) throws Exception {
        boolean ended = waitFor(() -> listenerLog().contains("exit " + pid + " 0\n"), SERVER_END_MS);
        check(ended, what + ": the listener logs exit 0 for " + pid);
        boolean gone = waitFor(() -> !workDirectory(pid).exists(), SERVER_END_MS);
        check(gone, what + ": the work directory of " + pid + " is gone");
        return ended && gone;
    }

    /** The search command processes that are children of the server. */
    static List<Integer> searchCommands(int server) throws Exception {
        List<Integer> found = new ArrayList<>();
        for (File process : new File("/proc").listFiles()) {
            if (!process.getName().matches("\\d+")) continue;
            String stat;
            try {
                stat = new String(Files.readAllBytes(new File(process, "stat").toPath()), "ISO-8859-1");
            } catch (Exception gone) {
                continue; // ended while listing
            }
            int open = stat.indexOf('('), close = stat.lastIndexOf(')');
            if (open < 0 || close < open) continue;
            String[] rest = stat.substring(close + 2).split(" ");
            if (stat.substring(open + 1, close).equals("morvSelect") && Integer.parseInt(rest[1]) == server) {
                found.add(Integer.parseInt(process.getName()));
            }
        }
        return found;
    }

    static void session() throws Exception {
        SeekBridge b = connect("session");
        int pid = b.psid;
        check(pid > 0 && listenerLog().contains("start " + pid + " "), "psid " + pid + " is the started server");
        check(b.ostype != 0, "ostype " + b.ostype);
        check(workDirectory(pid).isDirectory(), "the server's work directory while connected");

        String[] defs = b.getDefinitionInfo(b.handle);
        check(defs != null && defs.length == 811 && defs[0].equals("45"), "811 definition strings, \"45\" first");
        if (defs != null && defs.length == 811) {
            check(defs[1].equals("1") && defs[2].equals("Name1") && defs[1 + 18 * 44].equals("45")
                    && defs[2 + 18 * 44].equals("Name45") && defs[810].equals("Var45"),
                    "definition fields in order: " + defs[1] + " " + defs[2] + " " + defs[810]);
        }

        String[] roots = b.getDirectoryInfo(b.handle, "");
        String[] reachable = {new File(normalized()).getCanonicalPath(), new File(scratch(), "dirs").getCanonicalPath()};
        check(roots != null && Arrays.equals(roots, reachable),
                "the list of \"\" is the folders a console may reach: " + Arrays.toString(roots));
        String[] dirs = b.getDirectoryInfo(b.handle, new File(scratch(), "dirs").getPath());
        if (dirs != null) Arrays.sort(dirs);
        check(dirs != null && Arrays.equals(dirs, new String[] {"alpha", "bad\uFFFDname", "beta"}),
                "visible subdirectories, invalid bytes as U+FFFD: " + Arrays.toString(dirs));

        int rc = b.logSearch(b.handle, conditions(normalized(), 0), "s");
        check(rc == 0 && b.errcode == 0, "search: " + rc + " errcode " + b.errcode);
        byte[] got = fetchToEnd(b, "session");
        // The second day's hit ends in a 30,000-byte field that the server sends in two records.
        String text = new String(got, "ISO-8859-1");
        check(Arrays.equals(got, expected()), "hits (" + got.length + " bytes): "
                + text.substring(0, Math.min(text.length(), 400)));
        disconnectAndEnd(b, "session");
    }

    /** Conditions longer than one record: several SESTRREQ records (the fixture reads them in the server's trace). */
    static void longConditions() throws Exception {
        SeekBridge b = connect("long conditions");
        int rc = b.logSearch(b.handle, conditions(normalized(), 300), "l");
        check(rc == 0 && b.errcode == 0, "long conditions: " + rc + " errcode " + b.errcode);
        check(Arrays.equals(fetchToEnd(b, "long conditions"), expected()), "long conditions: the same hits");
        disconnectAndEnd(b, "long conditions");
    }

    /**
     * The search command opens its log (err/morvselect.txt of the work directory) before it reads
     * any data. A FIFO there that no one reads holds the command in that open until the cancel
     * kills it, so the search is still running when the cancel comes, however fast the engine is.
     */
    static void cancel() throws Exception {
        SeekBridge b = connect("cancel");
        int pid = b.psid;
        File log = new File(new File(workDirectory(pid), "err"), "morvselect.txt");
        Process mkfifo = new ProcessBuilder("mkfifo", "-m", "600", log.getPath()).inheritIO().start();
        check(mkfifo.waitFor() == 0, "cancel: the search command's log is a FIFO");
        check(b.logSearch(b.handle, conditions(normalized(), 0), "c") == 0 && b.errcode == 0, "cancel: search started");
        check(waitFor(() -> !searchCommands(pid).isEmpty(), FETCH_DEADLINE_MS), "cancel: the search command runs");
        int rc = b.logSearchCancel(b.handle, "c");
        check(rc == 0 && b.errcode == 0, "logSearchCancel during the search: " + rc + " errcode " + b.errcode);
        byte[] got = fetchToEnd(b, "after the cancel");
        check(got.length == 0, "a cancelled search sends no hits: " + got.length + " bytes");
        check(waitFor(() -> searchCommands(pid).isEmpty(), SERVER_END_MS), "no search command remains");
        // The server's clean-up removes files and folders only; the FIFO is the test's to remove.
        check(log.delete(), "cancel: the FIFO removed");
        disconnectAndEnd(b, "cancel");
    }

    static void slots() throws Exception {
        SeekBridge refused = new SeekBridge();
        refused.handle = 77;
        int rc = refused.connect(0, SeekBridgeScenarios.host, "", ONE_ROLE, "o");
        check(rc == -1 && refused.errcode == 10 && refused.handle == 77,
                "a user without qvopmgr: " + rc + " errcode " + refused.errcode + " handle " + refused.handle);

        // Each start of a server costs far more than its slot search: the slots are filled from
        // several threads, few enough that the listener's accept queue never overflows.
        List<SeekBridge> open = Collections.synchronizedList(new ArrayList<>());
        SeekBridgeScenarios.atOnce(CONNECTING_THREADS, () -> {
            boolean all = true;
            for (int i = 0; i < SERVER_SLOTS / CONNECTING_THREADS; ++i) {
                SeekBridge b = new SeekBridge();
                int connected = b.connect(0, SeekBridgeScenarios.host, "", BOTH_ROLES, "s");
                all = check(connected == 0, "slot session: connect " + connected + " errcode " + b.errcode) && all;
                if (connected == 0) open.add(b);
            }
            return all;
        });
        check(open.size() == SERVER_SLOTS, "32 sessions open: " + open.size());
        SeekBridge extra = new SeekBridge();
        extra.handle = 88;
        rc = extra.connect(0, SeekBridgeScenarios.host, "", BOTH_ROLES, "x");
        check(rc == -1 && extra.errcode == 9 && extra.handle == 88,
                "the 33rd connect: " + rc + " errcode " + extra.errcode + " handle " + extra.handle);
        // All are disconnected before the first end is awaited, so the servers end side by side.
        List<Integer> pids = new ArrayList<>();
        for (SeekBridge b : open) {
            pids.add(b.psid);
            disconnect(b, "slot");
        }
        int ended = 0;
        for (int pid : pids) {
            if (ended(pid, "slot")) ++ended;
        }
        check(ended == open.size(), "every session ended: " + ended);
    }

    /** Where two byte arrays first differ, with their lengths and the bytes from there on. */
    static String difference(byte[] got, byte[] expected) {
        int at = 0;
        while (at < got.length && at < expected.length && got[at] == expected[at]) ++at;
        return got.length + " bytes, expected " + expected.length + ", first difference at " + at + ": got \""
                + shown(got, at) + "\" expected \"" + shown(expected, at) + "\"";
    }

    private static String shown(byte[] bytes, int at) {
        StringBuilder text = new StringBuilder();
        for (int i = at; i < bytes.length && i < at + 120; ++i) {
            int c = bytes[i] & 0xff;
            text.append(c >= 0x20 && c < 0x7f ? String.valueOf((char) c) : String.format("\\x%02x", c));
        }
        return text.toString();
    }

    /**
     * Each session checks every step by itself, so that a failure names the step, the server and
     * what came back; a session that connected always disconnects, so that its server ends.
     */
    static void concurrency() throws Exception {
        byte[] expected = expected();
        SeekBridgeScenarios.atOnce(16, () -> {
            SeekBridge b = connect("thread");
            if (b.handle <= 0) return false;
            String what = "thread of server " + b.psid;
            String[] defs = b.getDefinitionInfo(b.handle);
            boolean ok = check(defs != null && defs.length == 811, what + ": getDefinitionInfo "
                    + (defs == null ? "null" : defs.length + " strings") + " errcode " + b.errcode);
            String[] dirs = ok ? b.getDirectoryInfo(b.handle, new File(scratch(), "dirs").getPath()) : null;
            ok = ok && check(dirs != null && dirs.length == 3, what + ": getDirectoryInfo "
                    + (dirs == null ? "null" : Arrays.toString(dirs)) + " errcode " + b.errcode);
            int rc = ok ? b.logSearch(b.handle, conditions(normalized(), 0), "t") : -1;
            ok = ok && check(rc == 0 && b.errcode == 0, what + ": logSearch " + rc + " errcode " + b.errcode);
            if (ok) {
                byte[] got = fetchToEnd(b, what);
                ok = check(Arrays.equals(got, expected), what + ": hits " + difference(got, expected));
            }
            return disconnectAndEnd(b, what) && ok;
        });
    }
}
