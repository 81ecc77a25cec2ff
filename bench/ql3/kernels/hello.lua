-- One line of output.
print("hi")
