package vantel.display {
    // What BitmapData's draw accepts as a source: bitmap data and display objects.
    public interface IBitmapDrawable {
    }
}
