package vantel.filesystem {
    // A mounted storage volume; named as a type by the volume events. Its
    // members come with the file system API.
    public class StorageVolume {
    }
}
