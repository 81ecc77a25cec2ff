// The block's entry script: runs once the frame's symbol classes are linked.
trace("entry script ran");
