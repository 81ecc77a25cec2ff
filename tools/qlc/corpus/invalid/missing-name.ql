package a { class {} }
