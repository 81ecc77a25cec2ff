package {
    public class Main {
        public function Main() { var x:int = ; }
    }
}
