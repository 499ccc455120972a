package games.corvalle.tilewright;

/**
 * Loads the game's native library as the app does (through the host class) and calls its
 * callback, odd arguments included, from threads of the app. Prints "library ok" when the
 * library loaded and every call returned.
 */
public final class LibraryCheck {
    public static void main(String[] args) throws Exception {
        JNIHelper.reset();
        JNIHelper.handleFirebaseResponse("userId", "\uD83C\uDF89", "");
        JNIHelper.answerLater("server", "ws://127.0.0.1:9", null);
        JNIHelper.answerLater(null, null, null);
        JNIHelper.answerLater("userId", null, null);
        JNIHelper.awaitAnswers();
        System.out.println("library ok");
    }
}
