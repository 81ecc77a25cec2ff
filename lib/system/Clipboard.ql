package vantel.desktop {
    // The data of a copy, cut or drag; named as a type by the drag events.
    // Its members come with the clipboard natives.
    public class Clipboard {
    }
}
