package games.corvalle.tilewright;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The app's host class as the game's tests see it: it records every call the game makes and
 * answers "firebaseRequest" from a thread of its own, as the app's remote services do. The
 * rest is for the tests to set answers, read the record and wait for the answering threads.
 */
public final class JNIHelper {
    static {
        System.loadLibrary("tessaly_jni");
    }

    private static final List<String> calls = new ArrayList<>();
    private static final Map<String, String> answers = new HashMap<>();
    private static final List<Thread> answering = new ArrayList<>();
    private static volatile String countryCode = "NZ";
    private static volatile boolean recording = true;
    private static volatile Thread lastCaller;

    private JNIHelper() {}

    public static native void handleFirebaseResponse(String kind, String value, String extra);

    // --- what the game calls ---

    public static void trackEvent(String name, String params) {
        record("trackEvent", name, params);
        if ("throw".equals(name)) throw new IllegalStateException("analytics service down");
    }

    public static void rateApp() {
        record("rateApp");
    }

    public static void shareApp() {
        record("shareApp");
    }

    public static void moreApps() {
        record("moreApps");
    }

    public static String getCountryCode() {
        record("getCountryCode");
        return countryCode;
    }

    public static void firebaseRequest(String kind, String value, String extra) {
        record("firebaseRequest", kind, value, extra);
        String answer;
        synchronized (answers) {
            answer = answers.get(kind);
        }
        if (answer != null) answerLater(kind, answer, "");
    }

    // --- what the tests use ---

    /** Calls the native callback from a new thread, as the app's services answer. */
    public static void answerLater(String kind, String value, String extra) {
        Thread t = new Thread(() -> handleFirebaseResponse(kind, value, extra), "host answer");
        synchronized (answering) {
            answering.add(t);
        }
        t.start();
    }

    /** Waits until every answering thread has returned from the callback. */
    public static void awaitAnswers() throws InterruptedException {
        List<Thread> threads;
        synchronized (answering) {
            threads = new ArrayList<>(answering);
            answering.clear();
        }
        for (Thread t : threads) t.join();
    }

    public static void setAnswer(String kind, String value) {
        synchronized (answers) {
            answers.put(kind, value);
        }
    }

    public static void setCountryCode(String code) {
        countryCode = code;
    }

    public static void setRecording(boolean on) {
        recording = on;
    }

    /** The calls so far, each "method|argument|argument", oldest first; clears the record. */
    public static String[] takeCalls() {
        synchronized (calls) {
            String[] out = calls.toArray(new String[0]);
            calls.clear();
            return out;
        }
    }

    /** Whether the thread that made the last call is still a live Java thread. */
    public static boolean lastCallerAlive() {
        Thread t = lastCaller;
        return t != null && t.isAlive();
    }

    public static void reset() {
        synchronized (answers) {
            answers.clear();
        }
        takeCalls();
        countryCode = "NZ";
        recording = true;
        lastCaller = null;
    }

    private static void record(String method, String... args) {
        lastCaller = Thread.currentThread();
        if (!recording) return;
        StringBuilder line = new StringBuilder(method);
        for (String a : args) line.append('|').append(a);
        synchronized (calls) {
            calls.add(line.toString());
        }
    }
}
