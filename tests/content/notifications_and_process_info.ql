// Remote-notification options and styles, and the start-up information of
// a native process on a device whose shell starts no native processes: the
// style filter keeps known names in order, the device's styles come as one
// vector, and the start-up record refuses bad files when they are assigned.
package {
    import vantel.desktop.NativeProcess;
    import vantel.desktop.NativeProcessStartupInfo;
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;
    import vantel.filesystem.File;
    import vantel.notifications.NotificationStyle;
    import vantel.notifications.RemoteNotifier;
    import vantel.notifications.RemoteNotifierSubscribeOptions;

    public class Main extends Sprite {
        public function Main() {
            trace("styles " + NotificationStyle.ALERT + " " + NotificationStyle.SOUND + " " + NotificationStyle.BADGE);
            var options: RemoteNotifierSubscribeOptions = new RemoteNotifierSubscribeOptions();
            trace("new options: " + (options.notificationStyles != null) + " length " + options.notificationStyles.length);
            options.notificationStyles = Vector.<String>(["sound", "beep", "alert"]);
            trace("filtered: " + options.notificationStyles.join(",") + " length " + options.notificationStyles.length);
            var given: Vector.<String> = Vector.<String>(["badge", "ALERT", null, "badge"]);
            options.notificationStyles = given;
            trace("kept in order: " + options.notificationStyles.join(",") + ", a copy " +
                  (options.notificationStyles !== given));
            options.notificationStyles = null;
            trace("after null: length " + options.notificationStyles.length);
            var supported: Vector.<String> = RemoteNotifier.supportedNotificationStyles;
            trace("supported: " + supported.join(",") + ", same twice " + (supported === RemoteNotifier.supportedNotificationStyles));
            var notifier: RemoteNotifier = new RemoteNotifier();
            notifier.addEventListener("token", onToken);
            notifier.subscribe(options);
            notifier.subscribe();
            notifier.unsubscribe();
            notifier.removeEventListener("token", onToken);
            trace("subscribed and unsubscribed");

            var info: NativeProcessStartupInfo = new NativeProcessStartupInfo();
            trace("new info: executable " + info.executable + ", directory " + info.workingDirectory + ", arguments " +
                  (info.arguments != null) + " length " + info.arguments.length);
            var folder: File = new File(File.applicationStorageDirectory.nativePath);
            // The file the case puts beside the content file: outside the
            // application's sandbox, so a File does not see it.
            var url: String = loaderInfo.url;
            var plain: File = new File(decodeURI(url.substring(url.indexOf("/", 7), url.lastIndexOf("/"))) + "/bytes.bin");
            var nothing: File = folder.resolvePath("no-such-item");
            trace("folder exists " + folder.exists + " isDirectory " + folder.isDirectory + "; plain file exists " +
                  plain.exists + " isDirectory " + plain.isDirectory + "; nothing exists " + nothing.exists +
                  " isDirectory " + nothing.isDirectory);
            attempt("executable null", function (): void { info.executable = null; });
            attempt("executable a folder", function (): void { info.executable = folder; });
            trace("isValidExecutable " + NativeProcess.isValidExecutable(folder) + ", executable still " + info.executable);
            attempt("workingDirectory folder", function (): void { info.workingDirectory = folder; });
            trace("directory kept " + (info.workingDirectory === folder));
            attempt("workingDirectory plain file", function (): void { info.workingDirectory = plain; });
            attempt("workingDirectory nothing", function (): void { info.workingDirectory = nothing; });
            trace("directory still the folder " + (info.workingDirectory === folder));
            attempt("workingDirectory null", function (): void { info.workingDirectory = null; });
            trace("directory now " + info.workingDirectory);
            var args: Vector.<String> = Vector.<String>(["-v"]);
            info.arguments = args;
            trace("arguments stored " + (info.arguments === args));
            info.arguments = null;
            trace("arguments null " + (info.arguments === null));
        }

        private function onToken(event: *): void {}

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
