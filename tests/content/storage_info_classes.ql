// The small classes around files and databases: no volume information on
// this device, an icon's images kept as the array given, and table and view
// schemas without columns each with an empty array of their own.
package {
    import vantel.data.SQLIndexSchema;
    import vantel.data.SQLTableSchema;
    import vantel.data.SQLViewSchema;
    import vantel.desktop.Icon;
    import vantel.display.Sprite;
    import vantel.filesystem.StorageVolumeInfo;

    public class Main extends Sprite {
        public function Main() {
            trace("volumes: supported " + StorageVolumeInfo.isSupported + ", info " +
                  StorageVolumeInfo.storageVolumeInfo + ", listed " + new StorageVolumeInfo().getStorageVolumes());
            var icon: Icon = new Icon();
            trace("icon bitmaps at first " + icon.bitmaps);
            var images: Array = ["not", "checked"];
            icon.bitmaps = images;
            trace("icon bitmaps the same array " + (icon.bitmaps === images) + ", " + icon.bitmaps.length);
            var table: SQLTableSchema = new SQLTableSchema("main", "t", "CREATE TABLE t(a)", null);
            var view: SQLViewSchema = new SQLViewSchema("main", "v", "CREATE VIEW v AS SELECT 1", null);
            var other: SQLTableSchema = new SQLTableSchema("main", "u", "CREATE TABLE u(b)", null);
            trace("table " + table.database + " " + table.name + " columns " + table.columns.length + ", view " +
                  view.name + " columns " + view.columns.length + ", a new array each " +
                  (table.columns !== other.columns && table.columns !== view.columns));
            var given: Array = [];
            trace("columns given kept " + (new SQLTableSchema("main", "w", "", given).columns === given));
            trace("index of " + new SQLIndexSchema("main", "i", "CREATE INDEX i ON t(a)", "t").table);
        }
    }
}
