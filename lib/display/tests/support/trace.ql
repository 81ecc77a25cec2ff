package {
    // The cases' trace: the values joined by spaces, one line each, kept
    // for the runner in CaseOutput.text.
    public function trace(...values): void {
        CaseOutput.text += values.join(" ") + "\n";
    }
}
