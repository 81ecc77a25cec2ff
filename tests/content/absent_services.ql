// Classes of services this player does not offer: the screen reader, the
// authoring tool and the product installer. Content that uses them runs;
// each request answers inactive, fails with its fixed error or reports
// failure.
package {
    import vantel.accessibility.AccessibilityImplementation;
    import vantel.accessibility.ISimpleTextSelection;

    // Overrides neither role nor state.
    public class Bare extends AccessibilityImplementation {}

    // Overrides the role only, and answers the text selection.
    public class Selecting extends AccessibilityImplementation implements ISimpleTextSelection {
        override public function get_accRole(childID: uint): uint {
            return 42;
        }
        public function get selectionAnchorIndex(): int {
            return 3;
        }
        public function get selectionActiveIndex(): int {
            return 7;
        }
    }
}

package {
    import corvane.utils.CustomActions;
    import corvane.utils.ProductManager;
    import corvane.utils.XMLUI;
    import vantel.accessibility.Accessibility;
    import vantel.accessibility.AccessibilityImplementation;
    import vantel.accessibility.AccessibilityProperties;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("Accessibility.active " + Accessibility.active);
            attempt("updateProperties()", function (): void { Accessibility.updateProperties(); });
            attempt("sendEvent", function (): void { Accessibility.sendEvent(null, 0, 0); });

            var bare: Bare = new Bare();
            trace("bare: stub " + bare.stub + ", errno " + bare.errno + ", name " + bare.get_accName(0) +
                  ", focus " + bare.get_accFocus() + ", labeled " + bare.isLabeledBy(null));
            attempt("bare role", function (): void { bare.get_accRole(0); });
            attempt("bare state", function (): void { bare.get_accState(0); });
            attempt("bare anchor", function (): void { bare.get_selectionAnchorIndex(); });
            var selecting: Selecting = new Selecting();
            trace("selecting: role " + selecting.get_accRole(1) + ", anchor " +
                  selecting.get_selectionAnchorIndex() + ", active " + selecting.get_selectionActiveIndex());
            attempt("selecting state", function (): void { selecting.get_accState(1); });

            var p: AccessibilityProperties = new AccessibilityProperties();
            trace("properties: [" + p.name + "] [" + p.description + "] [" + p.shortcut + "] null " +
                  (p.name === null) + ", " + p.silent + " " + p.forceSimple + " " + p.noAutoLabeling);

            attempt("installActions(null, null)", function (): void { CustomActions.installActions(null, null); });
            attempt("installActions(a, null)", function (): void { CustomActions.installActions("a", null); });
            attempt("installActions(a, b)", function (): void { CustomActions.installActions("a", "b"); });
            attempt("uninstallActions(null)", function (): void { CustomActions.uninstallActions(null); });
            attempt("actionsList", function (): void { CustomActions.actionsList; });
            attempt("getActions(a)", function (): void { CustomActions.getActions("a"); });
            attempt("XMLUI.getProperty(null)", function (): void { XMLUI.getProperty(null); });
            attempt("XMLUI.accept()", function (): void { XMLUI.accept(); });

            var manager: ProductManager = new ProductManager("product", true);
            trace("ProductManager.isAllowed " + ProductManager.isAllowed + "; running " + manager.running +
                  ", installed " + manager.installed + ", version " + manager.installedVersion + ", launch " +
                  manager.launch() + ", upgrade " + manager.doSelfUpgrade("os"));
            trace("download a/b/c " + manager.download("l", "c", ["a", "b"]) + ", no file name " +
                  manager.download("l", null, ["x y"]) + ", empty name " + manager.download("l", ""));
            attempt("download a.b", function (): void { manager.download("l", "a.b"); });
            attempt("download part with a space", function (): void { manager.download("l", "c", ["a b"]); });
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
