package {
    // What the cases traced, read and cleared by the runner.
    public class CaseOutput {
        public static var text: String = "";
    }
}
