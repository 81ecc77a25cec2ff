package vantel.media {
    // A picture or clip the camera roll or camera hands over; named as a
    // type by MediaEvent. Its members come with the media stream classes.
    public class MediaPromise {
    }
}
