package seekbridgetest;

import com.talvern.bfqx.bfvexl.audittrail.commons.communication.jni.SeekBridge;

import java.io.File;
import java.io.FileOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Scenarios of the relay library against the shared-server listener on loopback. Arguments: host,
 * scratch folder (prepared by the test fixture: dirs/, results/results.txt, results/expected.bin),
 * machine root (where the stand-in server logs the records it receives), and the scenario names to
 * run; those named "retrieval-..." run against the real retrieval server (RetrievalScenarios).
 * Prints "N passed, N failed"; exit 0 only when nothing failed.
 */
public class SeekBridgeScenarios {
    static final AtomicInteger passed = new AtomicInteger();
    static final AtomicInteger failed = new AtomicInteger();
    static String host;
    static File scratch;
    static File root;

    static boolean check(boolean ok, String what) {
        if (ok) {
            passed.incrementAndGet();
        } else {
            failed.incrementAndGet();
            System.out.println("FAILED: " + what);
        }
        return ok;
    }

    static String results() {
        return new File(scratch, "results").getPath();
    }

    /** The kinds and contflg values the stand-in server received on the connection of pid. */
    static List<String> received(int pid) throws Exception {
        Path log = new File(root, "fakeserver/" + pid + ".log").toPath();
        return Files.exists(log) ? Files.readAllLines(log) : new ArrayList<>();
    }

    static SeekBridge connected(String user, String what) {
        SeekBridge b = new SeekBridge();
        int rc = b.connect(0, host, "", user, "t1");
        check(rc == 0 && b.errcode == 0 && b.handle > 0, what + ": connect " + rc + " errcode " + b.errcode);
        return b;
    }

    static String[] searchConditions(String folderTag, int extra) {
        List<String> pairs = new ArrayList<>(Arrays.asList(folderTag, results(), "821d", "20240101000000", "0x821e",
                "20240103235959", "6216", "1", "6202", " 3", "8203", "item", "6210", "-2"));
        for (int i = 0; i < extra; ++i) {
            pairs.add("8211");
            pairs.add("value number " + i + " of a long condition list");
        }
        return pairs.toArray(new String[0]);
    }

    /** Fetches until contflg is 0; the concatenated files. */
    static byte[] fetchAll(SeekBridge b, String what) throws Exception {
        java.io.ByteArrayOutputStream all = new java.io.ByteArrayOutputStream();
        File out = File.createTempFile("result", ".bin", scratch);
        for (int round = 0; round < 1000; ++round) {
            int rc = b.recvResponse(b.handle, out.getPath(), 2, "t3");
            check(rc == 0 && b.errcode == 0, what + ": recvResponse " + rc + " errcode " + b.errcode);
            if (rc != 0) break;
            all.write(Files.readAllBytes(out.toPath()));
            if (b.contflg == 0) break;
        }
        out.delete();
        return all.toByteArray();
    }

    static void session() throws Exception {
        SeekBridge b = connected("ok", "session");
        check(b.psid > 0 && new File(root, "fakeserver/" + b.psid + ".log").exists(), "psid is the server's pid");
        check(b.ostype != 0, "ostype " + b.ostype);

        String[] defs = b.getDefinitionInfo(b.handle);
        check(defs != null && defs.length == 811 && defs[0].equals("45"), "definitions: 811 strings, 45 first");
        if (defs != null && defs.length == 811) {
            check(defs[1].equals("1") && defs[2].equals("d0f1") && defs[18 * 44 + 1].equals("45")
                    && defs[810].equals("d44f17"), "definition fields in order");
        }

        String[] drives = b.getDirectoryInfo(b.handle, "");
        check(drives != null && Arrays.equals(drives, new String[] {"/"}), "directory list of \"\" is /");
        String[] dirs = b.getDirectoryInfo(b.handle, new File(scratch, "dirs").getPath());
        if (dirs != null) Arrays.sort(dirs);
        check(dirs != null && Arrays.equals(dirs, new String[] {"alpha", "bad\uFFFDname", "beta"}),
                "subdirectories, invalid bytes as U+FFFD: " + Arrays.toString(dirs));

        check(b.logSearch(b.handle, searchConditions("0x8223", 3000), "t2") == 0 && b.errcode == 0, "long search");
        List<String> kinds = received(b.psid);
        long parts = kinds.stream().filter(k -> k.startsWith("120b 1 ")).count();
        long last = kinds.stream().filter(k -> k.startsWith("120b 0 ")).count();
        check(parts >= 2 && last == 1, "a long search goes out as several records: " + parts + " + " + last);

        byte[] expected = Files.readAllBytes(new File(scratch, "results/expected.bin").toPath());
        byte[] got = fetchAll(b, "session");
        check(Arrays.equals(got, expected), "results: " + got.length + " bytes, expected " + expected.length);

        File status = new File(scratch, "status.bin");
        int rc = b.recvResponse(b.handle, status.getPath(), 2, "t4");
        check(rc == 0 && b.errcode == 0 && b.contflg == 0 && !status.exists(), "status answer deletes the file");

        check(b.logSearchCancel(b.handle, "t5") == 0 && b.errcode == 0, "cancel");
        int pid = b.psid;
        rc = b.disconnect(b.handle, 0, 0, "t6");
        check(rc == 0 && b.errcode == 0 && b.handle == 0 && b.psid == 0, "disconnect");

        // Sender code 1 for connect, definitions, directories and the end; 2 for the search requests.
        boolean senders = true;
        for (String line : received(pid)) {
            String[] f = line.split(" ");
            boolean search = f[0].equals("120b") || f[0].equals("120d") || f[0].equals("1213");
            senders &= f[2].equals(search ? "2" : "1");
        }
        check(senders, "sender codes: " + received(pid));
    }

    /** A first result record that says "size 0" but announces more: the rest is read and dropped. */
    static void sizeZero() throws Exception {
        SeekBridge b = connected("sizezero", "sizezero");
        check(b.logSearch(b.handle, searchConditions("8223", 0), "z") == 0, "sizezero: search");
        File out = new File(scratch, "zero.bin");
        int rc = b.recvResponse(b.handle, out.getPath(), 5, "z");
        check(rc == 0 && b.errcode == 0 && b.contflg == 1, "size 0 in a first record: contflg " + b.contflg);
        check(b.logSearchCancel(b.handle, "z") == 0 && b.errcode == 0, "the connection is still in step");
        check(b.disconnect(b.handle, 0, 0, "z") == 0, "sizezero: disconnect");
    }

    /** Texts in the ANSI code page given as the argument (932 or 65001). */
    static void codePage(String page) throws Exception {
        SeekBridge b = connected("ok", "code page " + page);
        String cafe = "caf\u00e9";
        String[] dirs = b.getDirectoryInfo(b.handle, new File(scratch, "pages").getPath());
        // The folder's name is the bytes c a f C3 A9: one character in UTF-8, two half-width
        // katakana in Shift_JIS.
        String expected = page.equals("65001") ? cafe : "caf\uff83\uff69";
        check(dirs != null && dirs.length == 1 && dirs[0].equals(expected), page + ": " + Arrays.toString(dirs));
        String[] inner = b.getDirectoryInfo(b.handle, new File(scratch, "pages/" + cafe).getPath());
        if (page.equals("65001")) {
            check(inner != null && inner.length == 1 && inner[0].equals("inner"), "65001: a folder named in UTF-8");
        } else {
            check(inner == null && b.errcode == 1, "932: a name the code page cannot hold: errcode " + b.errcode);
        }
        check(b.disconnect(b.handle, 0, 0, "p") == 0, "code page: disconnect");
    }

    static void edges() throws Exception {
        SeekBridge none = new SeekBridge();
        none.errcode = 99;
        check(none.disconnect(0, 0, 0, "e") == 0 && none.errcode == 0, "disconnect(0) succeeds");
        check(none.logSearchCancel(0, "e") == 1 && none.errcode == 1, "logSearchCancel(0) gives 1");
        check(none.sendFile(0, "x", 0, 0) == 0 && none.getFile(0, "x", 0, 0) == 0
                && none.setUserRock(0, 0, "a", "b", "c", 0) == 0 && none.setUserUnrock(0, 0, "a", "b", "c", 0) == 0,
                "file and lock methods do nothing");

        SeekBridge b = connected("ok", "edges");
        check(b.logSearch(b.handle, new String[] {"8223", "x", "821d"}, "e") == -1 && b.errcode == 2, "three strings");
        check(b.logSearch(b.handle, new String[] {"8223x", "x"}, "e") == -1 && b.errcode == 2, "tag 8223x");
        check(b.logSearch(b.handle, new String[] {"1234", "1"}, "e") == -1 && b.errcode == 2, "tag of no class");
        check(b.logSearch(b.handle, new String[] {"8211", "v".repeat(30000)}, "e") == -1 && b.errcode == 2,
                "a value larger than a record");
        check(b.logSearch(b.handle, new String[0], "e") == -1 && b.errcode == 2, "no pairs");
        check(received(b.psid).stream().noneMatch(k -> k.startsWith("120b")), "nothing sent for refused searches");
        check(b.logSearch(b.handle, searchConditions("8223", 0), "e") == 0, "tag 8223 without 0x");
        byte[] expected = Files.readAllBytes(new File(scratch, "results/expected.bin").toPath());
        check(Arrays.equals(fetchAll(b, "8223"), expected), "8223 and 0x8223 name the same folder");
        check(b.disconnect(b.handle, 0, 0, "e") == 0, "edges: disconnect");

        SeekBridge refused = new SeekBridge();
        refused.handle = 77;
        check(refused.connect(0, host, "", "norights", "e") == -1 && refused.errcode == 10 && refused.handle == 77,
                "a user without rights: errcode 10, handle unchanged");
        SeekBridge nohost = new SeekBridge();
        check(nohost.connect(0, "", "", "ok", "e") == -1 && nohost.errcode == 11, "no host name");

        // A descriptor of the JVM that the relay never opened: refused, nothing written to it.
        File victim = new File(scratch, "victim.txt");
        try (FileOutputStream open = new FileOutputStream(victim)) {
            int fd = descriptorOf(victim);
            check(fd > 0, "found the victim's descriptor");
            SeekBridge forged = new SeekBridge();
            forged.handle = fd;
            check(forged.getDefinitionInfo(fd) == null && forged.errcode == 1, "forged: getDefinitionInfo");
            check(forged.getDirectoryInfo(fd, "/") == null && forged.errcode == 1, "forged: getDirectoryInfo");
            check(forged.logSearch(fd, new String[] {"8223", "x"}, "f") == -1 && forged.errcode == 1, "forged: search");
            check(forged.recvResponse(fd, new File(scratch, "f.bin").getPath(), 1, "f") == -1 && forged.errcode == 1,
                    "forged: recvResponse");
            check(forged.logSearchCancel(fd, "f") == 1 && forged.errcode == 1, "forged: cancel");
            check(forged.disconnect(fd, 0, 0, "f") == -1 && forged.errcode == 1 && forged.handle == fd,
                    "forged: disconnect");
        }
        check(victim.length() == 0, "nothing written to the forged descriptor");
    }

    static int descriptorOf(File file) throws Exception {
        String target = file.getCanonicalPath();
        for (File link : new File("/proc/self/fd").listFiles()) {
            try {
                if (Files.readSymbolicLink(link.toPath()).toString().equals(target)) return Integer.parseInt(link.getName());
            } catch (Exception ignored) {
                // a descriptor closed while listing
            }
        }
        return -1;
    }

    static void faults() throws Exception {
        String[][] connects = {{"noslot", "9"}, {"wrongkind", "2"}, {"noresult", "0"}, {"nopid", "4"}, {"noostype", "5"}};
        for (String[] c : connects) {
            SeekBridge b = new SeekBridge();
            b.handle = 55;
            int rc = b.connect(0, host, "", c[0], "f");
            check(rc == -1 && b.errcode == Integer.parseInt(c[1]) && b.handle == 55,
                    "connect answer " + c[0] + ": errcode " + b.errcode + ", handle " + b.handle);
        }
        String[][] cases = {{"len31", "5"}, {"len24577", "5"}, {"badtag", "5"}};
        for (String[] c : cases) {
            SeekBridge b = connected(c[0], c[0]);
            int rc = b.logSearch(b.handle, searchConditions("8223", 0), "f");
            check(rc == -1 && b.errcode == Integer.parseInt(c[1]), c[0] + ": errcode " + b.errcode);
        }
        SeekBridge big = connected("countmax", "countmax");
        check(big.getDefinitionInfo(big.handle) == null && big.errcode == 7, "count 2147483647: errcode " + big.errcode);

        SeekBridge gone = connected("closemid", "closemid");
        check(gone.logSearch(gone.handle, searchConditions("8223", 0), "f") == 0, "closemid: search");
        File out = new File(scratch, "gone.bin");
        int rc = gone.recvResponse(gone.handle, out.getPath(), 100, "f");
        check(rc == -1 && gone.errcode == 2 && !out.exists(), "server gone mid answer: errcode " + gone.errcode);
    }

    /**
     * The open descriptors the relay could have made. What the JVM opens for a moment to read its own
     * state under /proc and /sys is left out: a compiler thread reads the cgroup's memory.stat while
     * it compiles, so early in a run it may be open just as the list is taken. The listing's own
     * descriptor is closed before its link is read, so it is left out too.
     */
    static int openDescriptors() {
        int count = 0;
        for (File link : new File("/proc/self/fd").listFiles()) {
            try {
                String target = Files.readSymbolicLink(link.toPath()).toString();
                if (!target.startsWith("/proc/") && !target.startsWith("/sys/")) ++count;
            } catch (Exception closed) {
                // gone before its link was read
            }
        }
        return count;
    }

    static void cycles() {
        // One cycle first, so that what the first use opens once (the trace, libraries) is counted.
        SeekBridge b = new SeekBridge();
        b.connect(0, host, "", "ok", "c");
        b.disconnect(b.handle, 0, 0, "c");
        int before = openDescriptors();
        int ok = 0;
        for (int i = 0; i < 200; ++i) {
            if (b.connect(0, host, "", "ok", "c") == 0 && b.disconnect(b.handle, 0, 0, "c") == 0) ++ok;
        }
        check(ok == 200, "200 connect/disconnect cycles: " + ok);
        for (int i = 0; i < 20; ++i) b.connect(0, host, "", "noslot", "c"); // the socket goes with a refusal
        b.disconnect(0, 0, 0, "c"); // and the trace those calls opened goes with a disconnect
        check(openDescriptors() == before, "open descriptors " + before + " -> " + openDescriptors());

        // A disconnect that fails still ends the connection: its socket is closed and forgotten.
        String[][] failures = {{"stopkind", "3"}, {"stopgone", "2"}};
        for (String[] f : failures) {
            int failedOk = 0;
            for (int i = 0; i < 50; ++i) {
                if (b.connect(0, host, "", f[0], "c") != 0) continue;
                int socket = b.handle;
                if (b.disconnect(socket, 0, 0, "c") == -1 && b.errcode == Integer.parseInt(f[1]) && b.handle == 0
                        && b.psid == 0 && b.disconnect(socket, 0, 0, "c") == -1 && b.errcode == 1) {
                    ++failedOk;
                }
            }
            check(failedOk == 50, "50 failed disconnects (" + f[0] + "): " + failedOk);
            b.disconnect(0, 0, 0, "c");
            check(openDescriptors() == before,
                    "open descriptors after failed disconnects (" + f[0] + ") " + before + " -> " + openDescriptors());
        }
    }

    interface Session {
        boolean run() throws Exception;
    }

    /** Runs the session in `count` threads at once, each with its own objects; all must succeed. */
    static void atOnce(int count, Session session) throws Exception {
        List<Thread> threads = new ArrayList<>();
        AtomicInteger sessions = new AtomicInteger();
        for (int t = 0; t < count; ++t) {
            Thread thread = new Thread(() -> {
                try {
                    if (session.run()) sessions.incrementAndGet();
                } catch (Exception e) {
                    check(false, "thread: " + e);
                }
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) thread.join();
        check(sessions.get() == count, count + " sessions at once: " + sessions.get());
    }

    static void concurrency() throws Exception {
        byte[] expected = Files.readAllBytes(new File(scratch, "results/expected.bin").toPath());
        atOnce(16, () -> {
            SeekBridge b = connected("ok", "thread");
            String[] defs = b.getDefinitionInfo(b.handle);
            String[] dirs = b.getDirectoryInfo(b.handle, new File(scratch, "dirs").getPath());
            boolean ok = defs != null && defs.length == 811 && dirs != null && dirs.length == 3;
            ok = ok && b.logSearch(b.handle, searchConditions("8223", 50), "t") == 0;
            ok = ok && Arrays.equals(fetchAll(b, "thread"), expected);
            return ok && b.disconnect(b.handle, 0, 0, "t") == 0;
        });
    }

    public static void main(String[] args) throws Exception {
        host = args[0];
        scratch = new File(args[1]);
        root = new File(args[2]);
        for (int i = 3; i < args.length; ++i) {
            switch (args[i]) {
                case "session": session(); break;
                case "edges": edges(); break;
                case "faults": faults(); break;
                case "cycles": cycles(); break;
                case "concurrency": concurrency(); break;
                case "sizezero": sizeZero(); break;
                case "codepage932": codePage("932"); break;
                case "codepage65001": codePage("65001"); break;
                case "retrieval-session": RetrievalScenarios.session(); break;
                case "retrieval-long": RetrievalScenarios.longConditions(); break;
                case "retrieval-cancel": RetrievalScenarios.cancel(); break;
                case "retrieval-slots": RetrievalScenarios.slots(); break;
                case "retrieval-concurrency": RetrievalScenarios.concurrency(); break;
                default: check(false, "unknown scenario " + args[i]);
            }
        }
        System.out.println(passed.get() + " passed, " + failed.get() + " failed");
        System.exit(failed.get() == 0 ? 0 : 1);
    }
}
